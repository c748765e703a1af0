#pragma once
#include <QPointer>
#include <QString>

#include "SkinWindow.h"
#include "UpdateController.h"

class QLabel;

namespace brindle {

class TForm_Tips;
class TVelButton;

// The new-version window: the announcement in bold over the advice to update, "Learn More"
// opening the vendor's latest-version page, and two ways to close. 500 x 236, stays on top;
// centres itself on its parent whenever it becomes active. Created once and kept; UI thread.
class TForm_havenew : public TSkinWindow {
    Q_OBJECT
public:
    static constexpr const char* RecommendText = "We recommend you update to the latest version!";
    static constexpr const char* LearnMoreText =
        "Please click \"Learn More\" button to view update log, then download the latest";
    static constexpr const char* InstallText = "version and install it.";

    explicit TForm_havenew(QWidget* parent = nullptr, const QString& learnMorePage = {});

    void SetAnnouncement(const QString& text);
    void SetLearnMorePage(const QString& address) { page_ = address; }
    QLabel* AnnouncementLabel() const { return announcement_; }
    TVelButton* LearnMoreButton() const { return learnMore_; }
    TVelButton* CloseButton() const { return close_; }
    TVelButton* BottomCloseButton() const { return bottomClose_; }

signals:
    void LearnMoreOpened(const QString& address);

protected:
    void changeEvent(QEvent* event) override;

private:
    QString page_;
    QLabel* announcement_ = nullptr;
    TVelButton* learnMore_ = nullptr;
    TVelButton* close_ = nullptr;
    TVelButton* bottomClose_ = nullptr;
};

// The no-new-version window: a close button and an OK button (82 x 25 at (388,206)), both
// closing it. 500 x 236, stays on top; centres itself like the new-version window.
class TForm_nonew : public TSkinWindow {
    Q_OBJECT
public:
    static constexpr const char* LatestText = "You are using the latest version of Quillmoor Brindle.";

    explicit TForm_nonew(QWidget* parent = nullptr);
    TVelButton* OkButton() const { return ok_; }
    TVelButton* CloseButton() const { return close_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    TVelButton* ok_ = nullptr;
    TVelButton* close_ = nullptr;
};

// The update check's windows over the main window: both update windows (owned), the message
// dialog (borrowed) and the buttons that start a check (borrowed, may be gone). UI thread only.
class UpdateWindows : public UpdateView {
public:
    UpdateWindows(QWidget* mainWindow, TForm_Tips* messageDialog, const QString& learnMorePage);
    ~UpdateWindows() override;

    // Buttons disabled while a check runs ("Check Now", the top bar's "Check Update").
    void AddCheckButton(QWidget* button);

    TForm_havenew* NewVersionWindow() const { return haveNew_; }
    TForm_nonew* NoNewVersionWindow() const { return noNew_; }

    void setChecking(bool checking) override;
    bool mainWindowShowing() const override;
    void showNewVersion(const QString& announcement) override;
    void showNoNewVersion() override;
    void showServerUnavailable() override;
    void showNetworkFailed() override;

private:
    QPointer<QWidget> main_;
    QPointer<TForm_Tips> tips_;
    QPointer<TForm_havenew> haveNew_;
    QPointer<TForm_nonew> noNew_;
    QList<QPointer<QWidget>> buttons_;
    bool cursorSet_ = false;
};

} // namespace brindle
