/*
 * Builds the two skinned update windows and implements UpdateView on top of them. The helpers
 * place labels and buttons at fixed pixel positions inside a 500 x 236 window. UpdateWindows
 * creates both windows once and shows the same ones again for each result, and setChecking() keeps
 * the cursor and the check buttons in step with the running check. The widgets are held by
 * QPointer, because the main window may be destroyed first and take its children along.
 */
#include "UpdateWindows.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>

#include "Shell.h"
#include "SkinPainter.h"
#include "TForm_Tips.h"
#include "TVelButton.h"

namespace brindle {

namespace {

// The font size is in pixels, like the geometry, so the text keeps its proportion to the fixed
// layout.
QLabel* textLabel(QWidget* parent, const QString& text, int x, int y, int w, int h, int pixels, bool bold)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(skin::panelText().name()));
    // The announcement comes from the fetched file; as plain text, any tags in it are shown as
    // typed rather than rendered.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, w, h);
    // Clicks on the text go to the window beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

TVelButton* closeButton(TSkinWindow* window)
{
    auto* close = new TVelButton(window);
    close->setAccessibleName(QStringLiteral("Close"));
    // One strip holds four 38-pixel pieces, 152 x 17 in all, but the button takes the width of
    // one: in a 500-pixel window it sits at x 462, against the right edge.
    close->SetPicture(skin::pictureOr(QStringLiteral("btn_close.png"), QSize(38 * 4, 17), skin::closeStrip()));
    close->move(window->width() - 38, 2);
    QObject::connect(close, &TVelButton::OnClick, window, &QDialog::reject);
    return close;
}

// Makes a button for the bottom row. A primary one gets its whole picture from the skin; another
// gets its label drawn on the blank picture, or on a painted strip when that picture is null.
TVelButton* bottomButton(QWidget* parent, const QString& label, bool primary, int x)
{
    auto* button = new TVelButton(parent);
    button->setAccessibleName(label);
    if (primary) {
        button->SetPicture(skin::primaryButton(label));
    } else {
        const QPixmap blank = skin::pictureOr(QStringLiteral("btn_blank.png"), QSize(82 * 4, 25), {});
        button->SetPicture(blank.isNull() ? skin::buttonStrip(QSize(82, 25), label, false)
                                          : skin::labelledStrip(blank, label, skin::panelText()));
    }
    // At 25 pixels high the row ends at 231 of 236. An 82-pixel button at 294 ends at 376, 12
    // pixels before the one at 388.
    button->move(x, 206);
    return button;
}

// Both windows re-centre on the main window whenever they become active.
void centreWhenActive(TSkinWindow* window, QEvent* event)
{
    // ActivationChange also arrives when a window loses activation, hence the isActiveWindow()
    // test. The parent may be an inner widget, so its top-level window is the one to centre on.
    if (event->type() == QEvent::ActivationChange && window->isActiveWindow() && window->isVisible())
        window->CentreOn(window->parentWidget() ? window->parentWidget()->window() : nullptr);
}

} // namespace

TForm_havenew::TForm_havenew(QWidget* parent, const QString& learnMorePage)
    : TSkinWindow(parent, QSize(500, 236), true), page_(learnMorePage)
{
    setWindowTitle(QStringLiteral("New Version"));
    SetPanelTitle(QStringLiteral("Check Update"));
    SetBackground(skin::pictureOr(QStringLiteral("dlg_havenew.png"), size(), {}));

    // Starts empty; showNewVersion() fills it before each show. Long text wraps within the 394 x
    // 48 box.
    announcement_ = textLabel(this, {}, 86, 60, 394, 48, 18, true);
    announcement_->setWordWrap(true);
    announcement_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    textLabel(this, QString::fromUtf8(RecommendText), 40, 118, 440, 18, 12, false);
    // The second line runs on into the request to install.
    textLabel(this, QString::fromUtf8(LearnMoreText) + QLatin1Char(' ') + QString::fromUtf8(InstallText), 40, 140, 420,
              40, 12, false)
        ->setWordWrap(true);

    close_ = closeButton(this);
    bottomClose_ = bottomButton(this, QStringLiteral("Close"), false, 294);
    connect(bottomClose_, &TVelButton::OnClick, this, &QDialog::reject);
    learnMore_ = bottomButton(this, QStringLiteral("Learn More"), true, 388);
    // page_ is read at the click, so a later SetLearnMorePage() takes effect. The window stays
    // open afterwards.
    connect(learnMore_, &TVelButton::OnClick, this, [this] {
        emit LearnMoreOpened(page_);
        Shell::openUrl(page_);
    });
}

void TForm_havenew::SetAnnouncement(const QString& text) { announcement_->setText(text); }

void TForm_havenew::changeEvent(QEvent* event)
{
    centreWhenActive(this, event);
    TSkinWindow::changeEvent(event);
}

TForm_nonew::TForm_nonew(QWidget* parent) : TSkinWindow(parent, QSize(500, 236), true)
{
    setWindowTitle(QStringLiteral("No New Version"));
    SetPanelTitle(QStringLiteral("Check Update"));
    SetBackground(skin::pictureOr(QStringLiteral("dlg_nonew.png"), size(), {}));
    QLabel* latest = textLabel(this, QString::fromUtf8(LatestText), 86, 60, 394, 60, 18, true);
    latest->setWordWrap(true);
    latest->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    close_ = closeButton(this);
    ok_ = bottomButton(this, QStringLiteral("OK"), true, 388);
    // Fixes the size whatever the primary picture measures.
    ok_->resize(82, 25);
    // OK accepts and the corner button rejects; showNoNewVersion() makes no difference between
    // them.
    connect(ok_, &TVelButton::OnClick, this, &QDialog::accept);
}

void TForm_nonew::changeEvent(QEvent* event)
{
    centreWhenActive(this, event);
    TSkinWindow::changeEvent(event);
}

UpdateWindows::UpdateWindows(QWidget* mainWindow, TForm_Tips* messageDialog, const QString& learnMorePage)
    : main_(mainWindow), tips_(messageDialog), haveNew_(new TForm_havenew(mainWindow, learnMorePage)),
      noNew_(new TForm_nonew(mainWindow))
{}

UpdateWindows::~UpdateWindows()
{
    // Override cursors form an application-wide stack, so one pushed by a check still running must
    // be popped here or it would outlive this object.
    if (cursorSet_)
        QApplication::restoreOverrideCursor();
    // Parented to the main window when there is one; otherwise ours.
    if (!main_) {
        // main_ is also null once the main window has been destroyed; its children went with it,
        // both pointers are null, and these deletes do nothing.
        delete haveNew_;
        delete noNew_;
    }
}

// A button added during a check stays enabled until the next setChecking(true).
void UpdateWindows::AddCheckButton(QWidget* button) { buttons_.append(button); }

// cursorSet_ pairs each push with one pop: two calls with true in a row push one cursor, and a
// false without a true before it pops none.
void UpdateWindows::setChecking(bool checking)
{
    // The window stays usable while the check runs, so the cursor says "working", not "wait".
    if (checking && !cursorSet_)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else if (!checking && cursorSet_)
        QApplication::restoreOverrideCursor();
    cursorSet_ = checking;
    // Buttons destroyed meanwhile are skipped. The end of a check enables the rest, even one that
    // was disabled for another reason before.
    for (const QPointer<QWidget>& button : buttons_)
        if (button)
            button->setEnabled(!checking);
}

// A minimised window still counts as visible in Qt, so it needs its own test.
bool UpdateWindows::mainWindowShowing() const { return main_ && main_->isVisible() && !main_->isMinimized(); }

void UpdateWindows::showNewVersion(const QString& announcement)
{
    // Set first, as the modal call returns only after the window is closed.
    haveNew_->SetAnnouncement(announcement);
    haveNew_->ShowModalCentred();
}

void UpdateWindows::showNoNewVersion() { noNew_->ShowModalCentred(); }

void UpdateWindows::showServerUnavailable()
{
    QMessageBox::information(main_, QString::fromUtf8(UpdateController::ServerUnavailableTitle),
                             QString::fromUtf8(UpdateController::ServerUnavailableText));
}

void UpdateWindows::showNetworkFailed()
{
    // Without a message dialog nothing is shown, and the check still ends normally.
    if (tips_)
        tips_->ShowMessage(QString::fromUtf8(UpdateController::NetworkFailedText), 0);
}

} // namespace brindle
