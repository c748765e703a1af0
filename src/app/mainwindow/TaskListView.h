#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "ListPictures.h"
#include "RowPainter.h"
#include "RunnerView.h"
#include "TaskList.h"

class QAction;
class QListWidget;
class QMenu;

namespace brindle {

class TVelScrollBar;

// The task list's paint area (PaintBox1): rows composed off-screen over a copy of the window
// background, blended through the row mask and shown in one piece; only the rows in view are
// composed. It handles the list's clicks, highlight, stream drop-down and row menu, and asks
// its owner (the main window) for everything outside the list through Hooks.
// User-interface thread only. It borrows the task list, the pictures and the scroll bar, which
// the main window owns and keeps for as long as the view.
class TaskListView : public QWidget, public conversion::TaskRowsView {
    Q_OBJECT
public:
    using TaskRun = conversion::TaskRun;

    struct Hooks {
        std::function<bool()> converting; // a conversion runs
        std::function<void()> removed; // a row's remove button or menu entry took a task
        std::function<void()> clearAll; // the menu's "Clear"
        std::function<bool()> clearEnabled; // the Clear button is enabled
        std::function<void()> openPlayer; // preview the current task
        std::function<void()> openEditor; // edit the current task (modal)
        // While converting: the row's edit button and menu pause or resume its task alone, its
        // remove button and menu cancel it alone.
        std::function<TaskRun(int row)> taskRun;
        std::function<void(int row)> togglePause;
        std::function<void(int row)> cancelTask;
        // The whole batch's pause, from the menu.
        std::function<bool()> batchPaused;
        std::function<void()> toggleBatchPause;
        std::function<void(const TDVDItem&)> setPlayerDuration;
        std::function<void()> showSourceInfo;
        std::function<void(const std::string& file)> revealFile;
        std::function<void(const std::string& folder)> openFolder;
        std::function<void(const std::string& url)> openUrl;
        std::function<void(const std::string& text)> copyText;
    };

    enum class HotItem { Thumbnail, RemoveButton };
    enum class DropMode { Audio = 0, Subtitle = 1 };

    // Context menu entries in the order of their pictures.
    enum MenuEntry {
        Preview,
        Remove,
        Clear,
        Edit,
        OpenFileLocation,
        SourceInformation,
        CopyUrl,
        GoToSourcePage,
        PauseTask,
        ResumeTask,
        CancelTask,
        PauseAll,
        ResumeAll,
        MenuEntries
    };
    static const char* const MenuCaptions[MenuEntries];

    // `dropParent` holds the stream drop-down (the main window, so it can reach past the list).
    TaskListView(TaskList& tasks, const ListPictures& pictures, TVelScrollBar* scrollBar, QWidget* dropParent,
                 QWidget* parent = nullptr);
    ~TaskListView() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    // The window background under the list (680 x 477, its top-left at the list's origin).
    void setBackground(const QImage& background);
    void setStrip(RowLook::Strip strip);
    void setEditPicture(conversion::EditPicture picture) override;
    RowLook::Strip strip() const { return strip_; }

    // Paint: scroll range, then the rows in view; shown at the next paint event.
    void repaintList();
    // The paint area as it is shown now (composes first when something changed).
    const QImage& frame();
    // Composes into `out` the whole paint area at the current scroll position.
    void compose(QImage& out);

    int scrollPosition() const;
    void scrollBy(int pixels); // the mouse wheel; nothing when the content fits
    bool contentScrolls() const;
    void hideDropDown();

    // View state.
    int hotRow() const { return hotRow_; }
    HotItem hotItem() const { return hotItem_; }
    bool hot() const { return hot_; }
    int highlightAlpha() const { return alpha_; }
    int editRow() const { return editRow_; }
    int editState() const { return editState_; }
    // The row's remove button acts: it removes the row, or while converting cancels the row's
    // task. Rows the batch does not convert stay, as the batch addresses its tasks by row.
    bool removeWorks(int row) const { return !converting() || taskRun(row) != TaskRun::None; }
    DropMode dropMode() const { return dropMode_; }
    const QTimer& highlightTimer() const { return highlightTimer_; }
    void highlightTick();

    QListWidget* dropDown() const { return dropDown_; }
    QMenu* contextMenu() const { return menu_; }
    QAction* menuAction(MenuEntry entry) const { return actions_[entry]; }
    // Shows and hides the menu's entries for the current task and state.
    void prepareContextMenu();
    // A menu entry's action on the current task.
    void runMenuEntry(MenuEntry entry);

    // The list's handlers, in paint-area coordinates (the widget's mouse events call them).
    void handleMove(QPoint pos);
    void handlePress(QPoint pos, Qt::MouseButton button);
    void handleRelease(QPoint pos, Qt::MouseButton button);
    void handleLeave();

signals:
    // The row menu is about to show at this global position (after prepareContextMenu()).
    void contextMenuRequested(QPoint globalPos);
    // A click or a removal made another task current (row: its index).
    void currentRowChanged(int row);
    // The stream drop-down chose the current task's audio or subtitle entry.
    void streamChosen(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool converting() const { return hooks_.converting && hooks_.converting(); }
    TaskRun taskRun(int row) const;
    bool refusedTitle(const TDVDItem& task) const { return tasks_.dvdMode() && !task.ProbeOK; }
    void startHighlight();
    void removeRow(int k);
    std::weak_ptr<TDVDItem> currentTask() const;
    // Tells when the current task is another than `before` (gone counts as another).
    void noteCurrent(const std::weak_ptr<TDVDItem>& before);
    void showDropDown(DropMode mode, int T);
    void dropDownClicked(int line);
    void preview();

    TaskList& tasks_;
    const ListPictures& pics_;
    TVelScrollBar* scrollBar_;
    Hooks hooks_;
    QImage background_;
    QImage frame_;
    // The rows last composed, by task: a row whose key has not changed is not drawn again
    // (scrolling and the highlight only move and blend rows). Holds the rows in view only.
    struct CachedRow {
        QString key;
        QImage image;
        bool used = false;
    };
    std::unordered_map<const TDVDItem*, CachedRow> rows_;
    bool dirty_ = true;
    RowLook::Strip strip_ = RowLook::Strip::Edit;

    int hotRow_ = -1;
    HotItem hotItem_ = HotItem::Thumbnail;
    bool hot_ = false;
    int alpha_ = 80;
    int editRow_ = -1;
    int editState_ = 0;
    DropMode dropMode_ = DropMode::Audio;
    QTimer highlightTimer_;

    QListWidget* dropDown_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* actions_[MenuEntries] = {};
    QAction* separators_[4] = {};
};

} // namespace brindle
