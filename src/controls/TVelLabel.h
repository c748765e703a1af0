#pragma once
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace brindle {

// A one-line label of fixed size that cuts a long caption with an end ellipsis.
// The font is the widget's font; user-interface thread only.
class TVelLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE SetFontColor)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

public:
    explicit TVelLabel(QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    const QColor& Color() const { return color_; }
    void SetColor(const QColor& color);
    const QColor& FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& color);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);

    // The caption as it fits the label's width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor color_ = QColor(22, 23, 26);
    QColor fontColor_ = QColor(200, 200, 200);
    bool transparent_ = true;
};

// A picture that reports the mouse entering and leaving it (and clicks, like any picture).
// User-interface thread only.
class TVelImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPixmap Picture READ Picture WRITE SetPicture)
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)

public:
    explicit TVelImage(QWidget* parent = nullptr);

    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);

signals:
    void OnClick();
    void OnMouseDown(Qt::MouseButton button, QPoint pos);
    void OnMouseUp(Qt::MouseButton button, QPoint pos);
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap picture_;
    bool stretch_ = false;
};

} // namespace brindle
