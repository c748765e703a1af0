#pragma once
#include <functional>
#include <QString>

#include "SkinWindow.h"

class QLabel;

namespace brindle {

class TVelButton;

// The about window: the version text "4.71" (white, bold, 20 pixels, at (424,59)) over the
// background picture, a close button and a link label showing the product page address;
// clicking the label opens the label's own text in the default browser. Caption "About".
// Created once at start and kept; user-interface thread only.
class TForm_about : public TSkinWindow {
    Q_OBJECT
public:
    static constexpr const char* VersionText = "4.71";

    // `productPage` is the address the link label shows and opens.
    explicit TForm_about(QWidget* parent = nullptr, const QString& productPage = {});

    void SetProductPage(const QString& address);
    QLabel* VersionLabel() const { return version_; }
    QLabel* LinkLabel() const { return link_; }
    TVelButton* CloseButton() const { return close_; }

    // Where addresses go; the desktop's browser until set.
    void SetOpenUrl(std::function<void(const QString&)> open) { openUrl_ = std::move(open); }

signals:
    void LinkOpened(const QString& address);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintPlainBackground(QPainter& painter) override;

private:
    QLabel* version_ = nullptr;
    QLabel* link_ = nullptr;
    TVelButton* close_ = nullptr;
    std::function<void(const QString&)> openUrl_;
};

} // namespace brindle
