// The main window's frame (painting, placing and moving it, closing it) and the shell its features
// borrow (messages, held controls, the busy cursor).
#include "TBrindle.h"

#include <filesystem>

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include "ProgramFolder.h"
#include "WatchFolderFeature.h"
#include "PlayerFeature.h"
#include "SkinWindow.h"
#include "TForm_Set.h"
#include "TForm_wait.h"
#include "TVelButton.h"
#include "TVelLabel.h"
#include "TVelScrollBar.h"
#include "TaskListView.h"
#include "UpdateCheck.h"
#include "TBrindleParts.h"

namespace brindle {

namespace {

void deleteFilesIn(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        return;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            std::filesystem::remove(entry.path(), ec);
}

} // namespace

// ---- window frame ---------------------------------------------------------------------------

void TBrindle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, background_);
}

void TBrindle::setVisible(bool visible)
{
    // Placed before the window is mapped, so the window manager is asked for that place and
    // Qt's idea of the window's position (menus, dialogs centred on it) is the real one from the
    // first start. A window restored from the task bar keeps the place the user gave it.
    if (visible && !isVisible() && !isMinimized()) {
        QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
        if (where)
            move(centredPosition(where->availableGeometry(), size()));
    }
    QWidget::setVisible(visible);
}

void TBrindle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (firstShow_) {
        firstShow_ = false;
        emit firstShown();
    }
}

void TBrindle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void TBrindle::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        move(event->globalPosition().toPoint() - dragOffset_);
}

void TBrindle::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

bool TBrindle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) {
            const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
            list_->hideDropDown();
            if (dy != 0 && list_->contentScrolls())
                list_->scrollBy(dy > 0 ? -30 : 30);
            // One wheel turn reaches the filter once per widget it travels through.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TBrindle::bringForward()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TBrindle::startCloseTimer() { Timer_close.start(); }

void TBrindle::exitClicked()
{
    if (conversion_ && !conversion_->confirmExit(ExitQuestion))
        return;
    close();
}

void TBrindle::closeEvent(QCloseEvent* event)
{
    releaseAll();
    event->accept();
}

void TBrindle::releaseAll()
{
    if (released_)
        return;
    released_ = true;
    if (hardwareProbe_.joinable())
        hardwareProbe_.join();
    deleteFilesIn(mergeWorkFolder());
    if (filterInstalled_) {
        qApp->removeEventFilter(this);
        filterInstalled_ = false;
    }
    Timer_close.stop();
    if (conversion_)
        conversion_->stopForExit();
    // Every download is asked to stop; each ends within milliseconds, leaving its partial file.
    if (downloads_)
        downloads_->stopAll();
    watchFolder_.reset(); // a running watched conversion is cancelled, its partial output removed
    player_.reset();
    addFiles_.reset();
    conversion_.reset();
    update_.reset();
    // Download threads are asked to stop through the list's hook as their tasks go.
    TaskList::Hooks keep;
    tasks_.setHooks(std::move(keep));
    tasks_.clearAll();
    downloads_.reset();
    downloadView_.reset();
    if (busyCursor_) {
        QApplication::restoreOverrideCursor();
        busyCursor_ = false;
    }
}

// ---- the shell the features borrow --------------------------------------------------------------

void TBrindle::showMessage(const std::string& text) { message(QString::fromStdString(text), 0); }

bool TBrindle::askOkCancel(const std::string& text) { return message(QString::fromStdString(text), 1); }

void TBrindle::disableAllBut(const std::set<QWidget*>& keep)
{
    remembered_.clear();
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || keep.count(w))
            continue;
        remembered_[w] = w->isEnabled();
        w->setEnabled(false);
    }
}

void TBrindle::holdControls(Hold hold)
{
    if (hold == Hold::AddingFiles) {
        std::set<QWidget*> keep{Join_check, logo_};
        for (TVelLabel* l : findChildren<TVelLabel*>(Qt::FindDirectChildrenOnly))
            keep.insert(l);
        disableAllBut(keep);
        return;
    }
    disableAllBut({top_[Minimize], top_[Exit], scroll_, run_button, cancel_button, list_, Join_check});
    // Keys go to the list while it converts (Space for the current row), not to whichever
    // control was left with the focus.
    list_->setFocus(Qt::OtherFocusReason);
}

void TBrindle::releaseControls()
{
    for (const auto& [w, enabled] : remembered_)
        w->setEnabled(enabled);
    remembered_.clear();
}

void TBrindle::setBusyCursor(bool on)
{
    if (on == busyCursor_)
        return;
    busyCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TBrindle::showWaitWindow()
{
    createWaitWindow();
    wait_->ShowWait();
}

void TBrindle::closeWaitWindow()
{
    if (wait_)
        wait_->close();
}

void TBrindle::repaintTasks()
{
    if (list_)
        list_->repaintList();
}

} // namespace brindle
