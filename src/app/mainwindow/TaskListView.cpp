/*
 * Draws the task list into one off-screen picture and turns mouse input on it into selection,
 * ticks, removal, highlight, stream choices and menu commands. Handlers change view state or a
 * task and call repaintList(), which only marks the picture stale; the next paint event fetches it
 * through frame(), which composes it when needed. Hit tests and painting both start from the
 * scroll position, so a click lands on the row drawn there. Drop-down and menu commands act on the
 * list's current task, so a press sets that first. Work outside the list goes through hooks, each
 * tested before it is called.
 */
#include "TaskListView.h"

#include <cstring>
#include <filesystem>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "Draw.h"
#include "ListGeometry.h"
#include "ProgramFolder.h"
#include "RowBlend.h"
#include "TVelScrollBar.h"

namespace brindle {

using namespace listgeo;

namespace {
// A remove button that cannot act is drawn fainter than the resting 80.
constexpr int RemoveDisabledLevel = 30;
// handleMove() shows this as tooltip and accessible description over a remove button for which
// removeWorks() is false.
constexpr const char* RemoveRefusedText = "Not in the running conversion: it can be removed once the conversion ends";
} // namespace

// clang-format off
const char* const TaskListView::MenuCaptions[MenuEntries] = {
    " Preview", " Remove", " Clear", " Edit", " Open File Location", " Source File Information",
    " Copy URL", " Go to Source Page", " Pause", " Resume", " Cancel", " Pause All", " Resume All"};
// clang-format on

namespace {

// Draws the named icon into a transparent 32 x 32 picture with a 4 pixel margin on each side (4 +
// 24 + 4). The painter is ended before the image is converted, since an image should not be read
// while it is still being painted.
QIcon menuIcon(const char* name)
{
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    art::drawIcon(p, QString::fromLatin1(name), QRectF(4, 4, 24, 24), QColor(206, 210, 218));
    p.end();
    return QIcon(QPixmap::fromImage(img));
}

const char* const MenuStyle =
    "QMenu { background: rgb(30,32,38); color: rgb(222,224,230); border: 1px solid rgb(52,56,64);"
    " padding: 4px 0; font-size: 12px; }"
    "QMenu::item { padding: 5px 22px 5px 8px; }"
    "QMenu::item:selected { background: rgb(245,165,36); color: rgb(24,25,29); }"
    "QMenu::item:disabled { color: rgb(110,114,122); }"
    "QMenu::separator { height: 1px; background: rgb(52,56,64); margin: 4px 6px; }"
    "QMenu::icon { padding-left: 6px; }";

const char* const DropStyle =
    "QListWidget { background: rgb(30,32,38); color: rgb(222,224,230); border: 1px solid rgb(52,56,64);"
    " font-size: 11px; outline: none; }"
    "QListWidget::item { padding: 1px 4px; }"
    "QListWidget::item:hover { background: rgb(52,56,64); }"
    "QListWidget::item:selected { background: rgb(245,165,36); color: rgb(24,25,29); }";

} // namespace

// Builds the drop-down and the menu once; later calls only refill the drop-down and show or hide
// menu entries. Both the scroll bar and dropParent may be null: without a scroll bar the position
// stays 0, without dropParent the drop-down becomes a child of the view.
TaskListView::TaskListView(TaskList& tasks, const ListPictures& pictures, TVelScrollBar* scrollBar, QWidget* dropParent,
                           QWidget* parent)
    : QWidget(parent), tasks_(tasks), pics_(pictures), scrollBar_(scrollBar)
{
    setObjectName(QStringLiteral("PaintBox1"));
    setFixedSize(PaintWidth, PaintHeight);
    setMouseTracking(true);
    // Qt does not clear the widget before a paint event, so paintEvent() has to cover it with the
    // composed frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A plain dark background stands in until setBackground() is called, so compose() has a
    // picture of the right size from the start.
    background_ = QImage(BufferWidth, PaintHeight, QImage::Format_RGB32);
    background_.fill(QColor(16, 17, 20));

    // One highlight step every 50 ms; the timer runs only while the level is moving, and
    // highlightTick() stops it at either end.
    highlightTimer_.setInterval(50);
    connect(&highlightTimer_, &QTimer::timeout, this, &TaskListView::highlightTick);
    if (scrollBar_)
        connect(scrollBar_, &TVelScrollBar::OnChanged, this, [this] { repaintList(); });

    // Its parent owns the drop-down and also sets its coordinate system, which showDropDown() has
    // to allow for when it places the list.
    dropDown_ = new QListWidget(dropParent ? dropParent : this);
    dropDown_->setObjectName(QStringLiteral("StreamDropDown"));
    dropDown_->setAccessibleName(QStringLiteral("Stream choices"));
    dropDown_->setStyleSheet(QString::fromLatin1(DropStyle));
    dropDown_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dropDown_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dropDown_->setCursor(Qt::PointingHandCursor);
    dropDown_->setMouseTracking(true);
    // Opening or clicking the drop-down leaves the keyboard focus where it was.
    dropDown_->setFocusPolicy(Qt::NoFocus);
    dropDown_->hide();
    connect(dropDown_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { dropDownClicked(dropDown_->row(item)); });

    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("ListMenu"));
    menu_->setStyleSheet(QString::fromLatin1(MenuStyle));
    // clang-format off
    static const char* const icons[MenuEntries] = {
        "play", "close", "trash", "pencil", "folder-open", "film", "globe", "arrow-right",
        "pause", "play", "stop", "pause", "play"};
    // clang-format on
    for (int i = 0; i < MenuEntries; ++i) {
        // The entry number indexes the icon, the caption and the action alike, so all three tables
        // must keep the order of MenuEntry. The order on screen comes from the addAction() calls
        // below.
        actions_[i] = new QAction(menuIcon(icons[i]), QString::fromLatin1(MenuCaptions[i]), menu_);
        const auto entry = static_cast<MenuEntry>(i);
        connect(actions_[i], &QAction::triggered, this, [this, entry] { runMenuEntry(entry); });
    }
    // Preview | Remove, Clear | Edit | Open File Location, Source File Information | Copy URL, Go to Source Page
    menu_->addAction(actions_[Preview]);
    separators_[0] = menu_->addSeparator();
    menu_->addAction(actions_[Remove]);
    menu_->addAction(actions_[Clear]);
    separators_[1] = menu_->addSeparator();
    menu_->addAction(actions_[Edit]);
    separators_[2] = menu_->addSeparator();
    menu_->addAction(actions_[OpenFileLocation]);
    menu_->addAction(actions_[SourceInformation]);
    separators_[3] = menu_->addSeparator();
    menu_->addAction(actions_[CopyUrl]);
    menu_->addAction(actions_[GoToSourcePage]);
    menu_->addAction(actions_[PauseTask]);
    menu_->addAction(actions_[ResumeTask]);
    menu_->addAction(actions_[CancelTask]);
    // What the main window's keys do to the current row, told where the row's commands are.
    actions_[Remove]->setShortcut(QKeySequence::Delete);
    // Pause and resume can share the space bar because prepareContextMenu() shows at most one of
    // them: a task is either running or paused.
    actions_[PauseTask]->setShortcut(Qt::Key_Space);
    actions_[ResumeTask]->setShortcut(Qt::Key_Space);
    // The widget context ties these keys to the menu, so they are displayed there without also
    // firing from elsewhere in the window.
    for (MenuEntry e : {Remove, PauseTask, ResumeTask})
        actions_[e]->setShortcutContext(Qt::WidgetShortcut);
    menu_->addAction(actions_[PauseAll]);
    menu_->addAction(actions_[ResumeAll]);
}

// Gives None when no conversion runs or the owner set no hook, so callers need no check of their
// own before comparing the result.
TaskListView::TaskRun TaskListView::taskRun(int row) const
{
    return converting() && hooks_.taskRun ? hooks_.taskRun(row) : TaskRun::None;
}

TaskListView::~TaskListView() = default;

// Takes a new background and brings it to exactly the buffer's size without scaling: a larger
// picture is cropped at the right and bottom, a smaller one leaves the dark fill there. compose()
// copies the result byte for byte, so this size has to hold.
void TaskListView::setBackground(const QImage& background)
{
    background_ = rowblend::opaque32(background);
    if (background_.size() != QSize(BufferWidth, PaintHeight)) {
        QImage sized(BufferWidth, PaintHeight, QImage::Format_RGB32);
        sized.fill(QColor(16, 17, 20));
        QPainter p(&sized);
        p.drawImage(0, 0, background_);
        background_ = sized;
    }
    dirty_ = true;
    update();
}

void TaskListView::setStrip(RowLook::Strip strip)
{
    strip_ = strip;
    repaintList();
}

// Sets the edit button's picture for the whole list from the state of the conversion; compose()
// may still replace it for a single paused task.
void TaskListView::setEditPicture(conversion::EditPicture picture)
{
    switch (picture) {
    case conversion::EditPicture::Normal:
        setStrip(RowLook::Strip::Edit);
        break;
    case conversion::EditPicture::Pause:
        setStrip(RowLook::Strip::Pause);
        break;
    case conversion::EditPicture::Resume:
        setStrip(RowLook::Strip::Resume);
        break;
    }
}

int TaskListView::scrollPosition() const { return scrollBar_ ? scrollBar_->Position() : 0; }

// True only when the content is higher than the visible part; equal heights do not scroll, and
// neither does a view without a scroll bar.
bool TaskListView::contentScrolls() const { return scrollBar_ && scrollBar_->MaxHeight() > scrollBar_->ShowHeight(); }

void TaskListView::scrollBy(int pixels)
{
    if (!contentScrolls())
        return;
    scrollBar_->SetPosition(scrollBar_->Position() + pixels);
    repaintList();
}

// Call this after any change to the tasks or the view state. It refreshes the scroll range from
// the number of tasks and marks the frame stale, but draws nothing itself, so several calls before
// the next paint event cost one composition.
void TaskListView::repaintList()
{
    if (scrollBar_) {
        const Extent e = extentFor(tasks_.count());
        scrollBar_->SetMaxHeight(e.max);
        scrollBar_->SetShowHeight(e.show);
    }
    dirty_ = true;
    update();
}

// The null check covers the first call. The reference points to the view's own buffer, which a
// later composition overwrites.
const QImage& TaskListView::frame()
{
    if (dirty_ || frame_.isNull()) {
        compose(frame_);
        dirty_ = false;
    }
    return frame_;
}

// Copies the background, then blends the visible rows over it from top to bottom. A row's picture
// is drawn again only when its key changed; the play overlay and the remove button are blended on
// afterwards, so a highlight step does not redraw the row.
void TaskListView::compose(QImage& out)
{
    if (out.size() != background_.size() || out.format() != QImage::Format_RGB32)
        out = QImage(background_.size(), QImage::Format_RGB32);
    // A plain byte copy works because the lines above gave both pictures the same size and 32-bit
    // format.
    std::memcpy(out.bits(), background_.constBits(), static_cast<size_t>(out.sizeInBytes()));
    // Rows that left the view (or whose task went) are dropped after this paint.
    struct Prune {
        // The work sits in a destructor so that it also runs on the early return for an empty
        // list, which then empties the cache. Rows that survive get their mark reset, so the next
        // paint can tell again which ones it used.
        std::unordered_map<const TDVDItem*, CachedRow>& rows;
        ~Prune()
        {
            for (auto it = rows.begin(); it != rows.end();) {
                if (!it->second.used) {
                    it = rows.erase(it);
                } else {
                    it->second.used = false;
                    ++it;
                }
            }
        }
    } prune{rows_};
    const int n = tasks_.count();
    if (n == 0)
        return;
    const int scroll = scrollPosition();
    const int first = scroll / RowHeight;
    // The first row may begin above the margin. Scrolled by two and a half rows, first is 2 and y0
    // lies half a row above TopMargin, so row 2 shows its lower half.
    const int y0 = TopMargin - scroll % RowHeight;
    RowLook look;
    look.dvdMode = tasks_.dvdMode();
    look.converting = converting();
    look.strip = strip_;
    for (int i = 0; i < MaxVisibleRows; ++i) {
        const int k = first + i;
        if (k >= n)
            break;
        const int y = y0 + RowHeight * i;
        const TDVDItem& task = tasks_.at(k);
        look.current = k == tasks_.currentIndex();
        look.editState = k == editRow_ ? editState_ : 0;
        // A task paused alone offers its own resume.
        look.strip = strip_ == RowLook::Strip::Pause && taskRun(k) == TaskRun::Paused ? RowLook::Strip::Resume : strip_;
        // A task seen for the first time gets an empty entry here, and its null image makes the
        // test below compose the row.
        CachedRow& cached = rows_[&task];
        QString key = rowKey(task, look);
        if (cached.image.isNull() || cached.key != key) {
            composeRow(cached.image, task, look, pics_);
            cached.key = std::move(key);
        }
        cached.used = true;
        rowblend::blendMasked(out, QPoint(RowLeft, y), cached.image, pics_.rowMask);
        // The play overlay appears only where a preview can be opened: not on a task still
        // downloading, nor on a title refused in DVD mode.
        if (!task.Downloading && (!look.dvdMode || task.ProbeOK)) {
            const int level = k == hotRow_ && hotItem_ == HotItem::Thumbnail ? alpha_ : 80;
            rowblend::blendMasked(out, QPoint(OverlayX, y + OverlayDy), pics_.playOverlay, pics_.playOverlayMask,
                                  level);
        }
        // Refusal is tested first, so a button that cannot act stays faint even if it was lit when
        // the conversion began.
        const int level = !removeWorks(k)                       ? RemoveDisabledLevel
            : k == hotRow_ && hotItem_ == HotItem::RemoveButton ? alpha_
                                                                : 80;
        rowblend::blendPlain(out, QPoint(RemoveX, y + RemoveDy), pics_.removeButton, level);
    }
}

void TaskListView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, frame());
}

void TaskListView::startHighlight()
{
    if (!highlightTimer_.isActive())
        highlightTimer_.start();
}

// Moves the level by 20 towards 255 while an element is hot and back towards 80 otherwise. From 80
// it passes 100, 120 and so on to 240, and the ninth step, 260, is cut to 255; nine steps of 50 ms
// make about 0.45 s. The way back also takes nine, with 75 raised to 80.
void TaskListView::highlightTick()
{
    if (hot_) {
        alpha_ += 20;
        if (alpha_ >= 255) {
            alpha_ = 255;
            highlightTimer_.stop();
        }
    } else {
        alpha_ -= 20;
        if (alpha_ <= 80) {
            alpha_ = 80;
            highlightTimer_.stop();
        }
    }
    repaintList();
}

// Finds the row under the mouse, then tests its parts in order: check box, thumbnail, remove
// button, edit button and stream choices. The first three return at once; the rest fall through to
// the end, where a lit element starts to fade.
void TaskListView::handleMove(QPoint pos)
{
    setCursor(Qt::ArrowCursor);
    const int x = pos.x(), y = pos.y();
    const int scroll = scrollPosition();
    const int k = rowAt(y, scroll, tasks_.count());
    if (k < 0)
        return;
    const int T = rowTop(k, scroll);
    const TDVDItem& task = tasks_.at(k);
    const bool busy = converting();
    auto lightUp = [&](HotItem item) {
        setCursor(Qt::PointingHandCursor);
        // A jump straight from one lit element to another must not leave the old one lit.
        const bool moved = hotRow_ != k || hotItem_ != item;
        hotItem_ = item;
        hot_ = true;
        hotRow_ = k;
        // Below full brightness the timer repaints on each step. At 255 it is stopped, so a move
        // to another element has to ask for the repaint itself.
        if (alpha_ < 255)
            startHighlight();
        else if (moved)
            repaintList();
    };
    if (overCheckBox(x, y, T)) {
        if (busy || refusedTitle(task))
            return;
        if (!task.Downloading)
            setCursor(Qt::PointingHandCursor);
        return;
    }
    if (overThumbnail(x, y, T)) {
        if (busy || task.Downloading || refusedTitle(task))
            return;
        lightUp(HotItem::Thumbnail);
        return;
    }
    const bool removeRefused = overRemove(x, y, T) && !removeWorks(k);
    const QString why = removeRefused ? QString::fromLatin1(RemoveRefusedText) : QString();
    // Away from a refused button the text is empty, which takes an earlier explanation off again.
    setToolTip(why);
    setAccessibleDescription(why);
    if (overRemove(x, y, T)) {
        if (!removeRefused)
            lightUp(HotItem::RemoveButton);
        return;
    }
    if (overEditButton(x, y, T) && !task.Downloading && !refusedTitle(task)) {
        // State 1 is the edit button under the mouse, 2 the pressed one and 0 the resting one;
        // compose() applies it to editRow_ alone.
        editState_ = 1;
        editRow_ = k;
        if (!task.Converted)
            setCursor(Qt::PointingHandCursor);
    } else {
        editState_ = 0;
        editRow_ = -1;
    }
    if ((overAudioChoice(x, y, T) || overSubtitleChoice(x, y, T)) && !busy && !task.Downloading)
        setCursor(Qt::PointingHandCursor);
    repaintList();
    hot_ = false;
    if (alpha_ > 80)
        startHighlight();
}

// Resets the edit button at once but lets the highlight fade. hotRow_ and hotItem_ keep their
// values, as compose() needs them to know which element is fading.
void TaskListView::handleLeave()
{
    // Nothing of the list is under the mouse any more: let the lit element fade out.
    if (editRow_ != -1 || editState_ != 0) {
        editRow_ = -1;
        editState_ = 0;
        repaintList();
    }
    hot_ = false;
    if (alpha_ > 80)
        startHighlight();
}

// The hook runs after the removal, so the owner already finds the shorter list. Nothing is
// repainted here; that is left to the caller or the hook.
void TaskListView::removeRow(int k)
{
    tasks_.removeAt(k);
    if (hooks_.removed)
        hooks_.removed();
}

// Remembers the current task without keeping it alive, so that noteCurrent() can compare after a
// removal. An index outside the list gives an empty pointer.
std::weak_ptr<TDVDItem> TaskListView::currentTask() const
{
    const int i = tasks_.currentIndex();
    return i >= 0 && i < tasks_.count() ? tasks_.ptr(i) : TaskPtr();
}

// Compares tasks, not indexes: when row 2 of five is removed and its successor moves up, the index
// is still 2 but the signal is sent. No signal is sent when the list has no current task left.
void TaskListView::noteCurrent(const std::weak_ptr<TDVDItem>& before)
{
    const TaskPtr was = before.lock();
    if (tasks_.current() && tasks_.current() != was.get())
        emit currentRowChanged(tasks_.currentIndex());
}

// Selects the row pressed and acts on the part under the mouse. The edit button is only shown
// pressed here; its action waits for handleRelease().
void TaskListView::handlePress(QPoint pos, Qt::MouseButton button)
{
    // Comes before any return, so a press on the empty part of the list closes the drop-down too.
    hideDropDown();
    const int x = pos.x(), y = pos.y();
    const int scroll = scrollPosition();
    int k = rowAt(y, scroll, tasks_.count());
    if (k < 0)
        return;
    // Must be taken before a removal, which may change the current task.
    const std::weak_ptr<TDVDItem> before = currentTask();
    const int T = rowTop(k, scroll);
    const bool busy = converting();
    const bool left = button == Qt::LeftButton;
    if (left && overRemove(x, y, T)) {
        // During a conversion the row stays in place and only its task is cancelled; the press
        // does not select the row either.
        if (busy) {
            if (taskRun(k) != TaskRun::None && hooks_.cancelTask)
                hooks_.cancelTask(k);
            return;
        }
        removeRow(k);
        // After the last row is removed, the one above takes the selection: removing row 4 of five
        // leaves four rows, so k becomes 3. Any other removal keeps k, which now names the row
        // that moved up.
        if (k >= tasks_.count())
            --k;
        // With the only row gone k is -1, and the task lookup below must not be reached.
        if (tasks_.empty())
            return;
    }
    // Has to precede the preview and the drop-down below, since both work on the current task.
    tasks_.setCurrentIndex(k);
    noteCurrent(before);
    TDVDItem& task = tasks_.at(k);
    if (left && overCheckBox(x, y, T) && !busy && !task.Downloading && !refusedTitle(task))
        task.Ticked = !task.Ticked;
    if (left && overEditButton(x, y, T) && !task.Downloading && !refusedTitle(task) && !task.Converted) {
        editState_ = 2;
        editRow_ = k;
        if (hooks_.setPlayerDuration)
            hooks_.setPlayerDuration(task);
        setCursor(Qt::PointingHandCursor);
    }
    repaintList();
    if (left && overThumbnail(x, y, T) && !busy && !task.Downloading && !refusedTitle(task)) {
        preview();
        return;
    }
    if (overAudioChoice(x, y, T) && !busy && !task.Downloading)
        showDropDown(DropMode::Audio, T);
    else if (overSubtitleChoice(x, y, T) && !busy && !task.Downloading)
        showDropDown(DropMode::Subtitle, T);
}

// Completes a click on the edit button, which pauses or resumes the row's task during a conversion
// and opens the editor otherwise. A right button's release opens the row menu for the task its
// press selected.
void TaskListView::handleRelease(QPoint pos, Qt::MouseButton button)
{
    const int x = pos.x(), y = pos.y();
    const int scroll = scrollPosition();
    const int k = rowAt(y, scroll, tasks_.count());
    if (k < 0)
        return;
    const int T = rowTop(k, scroll);
    if (button == Qt::LeftButton && overEditButton(x, y, T)) {
        TDVDItem* current = tasks_.current();
        if (!current || refusedTitle(*current) || current->Converted || current->Downloading)
            return;
        editState_ = 1;
        editRow_ = k;
        setCursor(Qt::PointingHandCursor);
        if (converting()) {
            if (hooks_.togglePause)
                hooks_.togglePause(k);
            repaintList();
        } else {
            // The editor is modal, so the repaint is requested first and can be carried out while
            // the editor is open.
            repaintList();
            if (hooks_.openEditor)
                hooks_.openEditor();
            // With no row marked, the edit button goes back to its resting picture once the editor
            // has closed.
            editRow_ = -1;
            repaintList();
        }
        return;
    }
    if (button == Qt::RightButton) {
        prepareContextMenu();
        // A conversion can leave no entry that applies to this row, and then no empty menu is
        // opened.
        bool any = false;
        for (QAction* a : actions_)
            any = any || a->isVisible();
        if (!any)
            return;
        const QPoint global = mapToGlobal(pos);
        emit contextMenuRequested(global);
        // Returns at once instead of waiting for a choice; the chosen entry arrives later through
        // its triggered signal.
        menu_->popup(global);
    }
}

void TaskListView::mouseMoveEvent(QMouseEvent* event) { handleMove(event->position().toPoint()); }

void TaskListView::mousePressEvent(QMouseEvent* event) { handlePress(event->position().toPoint(), event->button()); }

void TaskListView::mouseReleaseEvent(QMouseEvent* event)
{
    handleRelease(event->position().toPoint(), event->button());
}

void TaskListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click still ticks and selects, but it must not take away
    // the row that has just moved up under the remove button.
    const QPoint pos = event->position().toPoint();
    const int scroll = scrollPosition();
    const int k = rowAt(pos.y(), scroll, tasks_.count());
    if (k >= 0 && event->button() == Qt::LeftButton && overRemove(pos.x(), pos.y(), rowTop(k, scroll)))
        return;
    // Qt reports the second of two quick presses as a double click, so without this call fast
    // clicks on a check box would lose every second tick.
    handlePress(pos, event->button());
}

void TaskListView::leaveEvent(QEvent*) { handleLeave(); }

void TaskListView::hideDropDown() { dropDown_->hide(); }

// Fills the drop-down from the current task's streams and places it below the row whose top is T.
// A task with no streams of that kind gets no drop-down.
void TaskListView::showDropDown(DropMode mode, int T)
{
    TDVDItem* task = tasks_.current();
    if (!task)
        return;
    const std::vector<std::string>& list = mode == DropMode::Audio ? task->AudioList : task->SubtitleList;
    dropDown_->clear();
    // A title's track label carries its engine stream far to the right, out of sight; the
    // drop-down shows the label alone, as wide as the longest one needs.
    int widest = 0;
    for (const std::string& entry : list) {
        // Cuts the entry at the first pair of spaces: "English  0:1" is shown as "English".
        // Without such a pair find() gives npos and the whole entry is kept.
        const QString shown = QString::fromStdString(entry.substr(0, entry.find("  ")));
        dropDown_->addItem(shown);
        widest = std::max(widest, dropDown_->fontMetrics().horizontalAdvance(shown));
    }
    if (dropDown_->count() == 0)
        return;
    const int box = mode == DropMode::Audio ? AudioDropWidth : SubtitleDropWidth;
    // A longest label of 100 pixels with a frame of 1 needs 100 + 2 + 14 = 116; that is widened to
    // the choice box or cut at MaxDropWidth. std::clamp requires that the box is not wider than
    // that limit.
    const int width = std::clamp(widest + 2 * dropDown_->frameWidth() + 14, box, MaxDropWidth);
    const int x = mode == DropMode::Audio ? AudioDropX : SubtitleDropX;
    const int line = dropDown_->sizeHintForRow(0);
    // Scrolling is switched off, so the height must hold every line: four lines of 18 pixels with
    // a frame of 1 give 74. The first line's height serves for all.
    dropDown_->setFixedSize(width, line * dropDown_->count() + 2 * dropDown_->frameWidth());
    const int current = mode == DropMode::Audio ? task->AudioIndex : task->SubtitleIndex;
    // An index outside the list leaves no line selected.
    if (current >= 0 && current < dropDown_->count())
        dropDown_->setCurrentRow(current);
    QWidget* holder = dropDown_->parentWidget();
    // T and x are in the view's coordinates. mapTo() requires the holder to be an ancestor of this
    // view, so dropParent has to be one.
    dropDown_->move(holder == this ? QPoint(x, T + DropDy) : mapTo(holder, QPoint(x, T + DropDy)));
    dropMode_ = mode;
    dropDown_->show();
    dropDown_->raise();
}

// The line number is stored directly as the stream index, which is right because showDropDown()
// adds one line per stream in the same order. The signal goes out last, when the task already
// holds the new choice.
void TaskListView::dropDownClicked(int line)
{
    TDVDItem* task = tasks_.current();
    if (task && line >= 0) {
        if (dropMode_ == DropMode::Audio)
            task->AudioIndex = line;
        else
            task->SubtitleIndex = line;
    }
    repaintList();
    hideDropDown();
    if (task && line >= 0)
        emit streamChosen(tasks_.currentIndex());
}

void TaskListView::preview()
{
    if (hooks_.openPlayer)
        hooks_.openPlayer();
}

// Shows one of three sets. When idle, an ordinary task gets the file entries, and a downloading
// one gets Remove, Open File Location and the two page entries. During a conversion only pause,
// resume and cancel entries remain.
void TaskListView::prepareContextMenu()
{
    const TDVDItem* task = tasks_.current();
    const bool busy = converting();
    const bool downloading = task && task->Downloading;
    auto show = [](QAction* a, bool on) { a->setVisible(on); };
    show(actions_[Remove], !busy);
    show(separators_[1], !busy);
    show(actions_[OpenFileLocation], !busy);
    for (MenuEntry e : {Preview, Clear, Edit, SourceInformation})
        show(actions_[e], !busy && !downloading);
    show(separators_[0], !busy && !downloading);
    show(separators_[2], !busy && !downloading);
    show(actions_[CopyUrl], !busy && downloading);
    show(actions_[GoToSourcePage], !busy && downloading);
    show(separators_[3], !busy && downloading);
    const TaskRun run = task ? taskRun(tasks_.currentIndex()) : TaskRun::None;
    show(actions_[PauseTask], run == TaskRun::Running);
    show(actions_[ResumeTask], run == TaskRun::Paused);
    show(actions_[CancelTask], run != TaskRun::None);
    // False unless both batch hooks are set, which also keeps the two lines below from calling an
    // empty batchPaused.
    const bool all = busy && hooks_.toggleBatchPause && hooks_.batchPaused;
    show(actions_[PauseAll], all && !hooks_.batchPaused());
    show(actions_[ResumeAll], all && hooks_.batchPaused());
    // Without a clearEnabled hook, Clear depends only on there being tasks.
    actions_[Clear]->setEnabled(!tasks_.empty() && (!hooks_.clearEnabled || hooks_.clearEnabled()));
}

// Carries out a menu entry on the current task and does nothing without one. The menu does not
// block, so the conversion may have moved on since it opened; the pause, resume and cancel entries
// therefore check the state again.
void TaskListView::runMenuEntry(MenuEntry entry)
{
    TDVDItem* task = tasks_.current();
    if (!task)
        return;
    switch (entry) {
    case Preview:
        if (!task->Downloading && !converting() && !refusedTitle(*task))
            preview();
        break;
    case PauseTask:
    case ResumeTask:
        // The hook only toggles, so the state has to match the entry: a late Pause on a task
        // already paused would otherwise resume it.
        if (taskRun(tasks_.currentIndex()) == (entry == PauseTask ? TaskRun::Running : TaskRun::Paused) &&
            hooks_.togglePause)
            hooks_.togglePause(tasks_.currentIndex());
        break;
    case PauseAll:
    case ResumeAll:
        // The same guard for the batch: Pause All passes only while batchPaused() is false, Resume
        // All only while it is true.
        if (converting() && hooks_.batchPaused && hooks_.toggleBatchPause &&
            hooks_.batchPaused() == (entry == ResumeAll))
            hooks_.toggleBatchPause();
        break;
    case CancelTask:
        if (taskRun(tasks_.currentIndex()) != TaskRun::None && hooks_.cancelTask)
            hooks_.cancelTask(tasks_.currentIndex());
        break;
    case Remove: {
        // Held weakly, so this does not keep the removed task alive.
        const std::weak_ptr<TDVDItem> before = currentTask();
        removeRow(tasks_.currentIndex());
        noteCurrent(before);
        break;
    }
    case Clear:
        if ((!hooks_.clearEnabled || hooks_.clearEnabled()) && hooks_.clearAll)
            hooks_.clearAll();
        break;
    case Edit:
        if (!refusedTitle(*task) && hooks_.openEditor) {
            hooks_.openEditor();
            repaintList();
        }
        break;
    case OpenFileLocation: {
        // With an error code is_regular_file() does not throw on a file system error; a path that
        // cannot be examined counts as no file, and the download folder is opened instead.
        std::error_code ec;
        if (!task->SourcePath.empty() && std::filesystem::is_regular_file(task->SourcePath, ec)) {
            if (hooks_.revealFile)
                hooks_.revealFile(task->SourcePath);
        } else if (hooks_.openFolder) {
            hooks_.openFolder(downloadFolder().string());
        }
        break;
    }
    case SourceInformation:
        if (hooks_.showSourceInfo)
            hooks_.showSourceInfo();
        break;
    case CopyUrl:
        if (hooks_.copyText)
            hooks_.copyText(task->PageUrl);
        break;
    case GoToSourcePage:
        if (hooks_.openUrl)
            hooks_.openUrl(task->PageUrl);
        break;
    // This is the number of entries, not a command; the case keeps the switch complete for the
    // enumeration.
    case MenuEntries:
        break;
    }
}

} // namespace brindle
