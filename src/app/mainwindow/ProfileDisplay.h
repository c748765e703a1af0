#pragma once
#include <QImage>
#include <QString>
#include <QWidget>

#include "TFormat.h"
#include "TaskList.h"

namespace brindle {

// The three summary lines of the right column for a profile: its format and the codecs the
// tasks will get (the first task's, else the profile's own; "-1" reads "Smart Fit").
struct CurrentProfileSummary {
    QString format, videoCodec, audioCodec;
};
CurrentProfileSummary currentProfileSummary(const TFormat& profile, const TaskList& tasks);

// PaintBox2: the current profile's large picture ("Format/<Picture>.png" of the program
// folder) drawn with its transparency over the window background behind it.
// User-interface thread only.
class CurrentProfilePicture : public QWidget {
    Q_OBJECT
public:
    explicit CurrentProfilePicture(QWidget* parent = nullptr);
    void setBackground(const QImage& background) { background_ = background; update(); }
    void setProfile(const TFormat& profile);
    const QImage& picture() const { return picture_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage background_;
    QImage picture_;
};

// The profile bar under the list (349 x 19): the category icon and the profile's name on the
// "profile_bak" strip, its lit half while the mouse is over it. User-interface thread only.
class CurrentProfileBar : public QWidget {
    Q_OBJECT
public:
    explicit CurrentProfileBar(QWidget* parent = nullptr);
    void setProfile(const TFormat& profile);
    const QString& name() const { return name_; }
    // The name as it fits: cut with an ellipsis 20 pixels short of the right edge.
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage strip_;
    QImage icons_;
    QString name_;
    int category_ = 0;
    bool hovered_ = false;
};

} // namespace brindle
