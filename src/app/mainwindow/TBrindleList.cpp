// The main window's task list: empty and cleared, files added and dropped; and the conversion's
// buttons.
#include "TBrindle.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "TForm_Set.h"
#include "TVelButton.h"
#include "TVelLabel.h"
#include "TaskListView.h"
#include "TBrindleParts.h"

namespace brindle {

using mainparts::ListArea;

// ---- the list -------------------------------------------------------------------------------

void TBrindle::showEmptyList(bool empty)
{
    if (empty) {
        logo_->show();
        logo_->raise();
        Clear_button->setEnabled(false);
    } else {
        logo_->hide();
    }
}

void TBrindle::taskRemoved()
{
    if (tasks_.empty())
        showEmptyList(true);
    repaintTasks();
}

void TBrindle::clearAll()
{
    tasks_.clearAll();
    showEmptyList(true);
    Clear_button->setEnabled(false);
    run_button->setEnabled(false);
    list_->hideDropDown();
    if (set_)
        set_->SetOutputControlsEnabled(false);
    repaintTasks();
    showCurrentProfile();
}

void TBrindle::addFilesClicked()
{
    if (addFiles_)
        addFiles_->addClicked();
}

void TBrindle::addDroppedFiles(const std::vector<std::string>& paths)
{
    if (addFiles_)
        addFiles_->addDropped(paths);
}

namespace {

// Dropped files are only ever read: a move would have a file manager remove the originals.
bool takeAsCopy(QDropEvent* event)
{
    const Qt::DropActions offered = event->possibleActions();
    if (offered & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (offered & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

} // namespace

void TBrindle::dragEnterEvent(QDragEnterEvent* event)
{
    // Taken wherever a drag from another program comes in (usually over the edge or the top
    // bar): a refused enter gets no moves and no drop. The moves say where it may land.
    if (ADD_VIDEO->isEnabled() && !AddFilesFeature::droppedFiles(event->mimeData()).empty())
        takeAsCopy(event);
}

void TBrindle::dragMoveEvent(QDragMoveEvent* event)
{
    if (ListArea.contains(event->position().toPoint()) && ADD_VIDEO->isEnabled() &&
        !AddFilesFeature::droppedFiles(event->mimeData()).empty() && takeAsCopy(event))
        return;
    event->ignore();
}

void TBrindle::dropEvent(QDropEvent* event)
{
    if (!ListArea.contains(event->position().toPoint()))
        return;
    const std::vector<std::string> files = AddFilesFeature::droppedFiles(event->mimeData());
    if (files.empty() || !takeAsCopy(event))
        return;
    // The drag source waits for the drop to finish; probing runs after it has.
    QMetaObject::invokeMethod(
        this, [this, files] { addDroppedFiles(files); }, Qt::QueuedConnection);
}

// ---- conversion -----------------------------------------------------------------------------

bool TBrindle::converting() const { return conversion_ && conversion_->converting(); }

void TBrindle::runClicked()
{
    if (conversion_)
        conversion_->runClicked();
}

void TBrindle::cancelClicked()
{
    if (conversion_)
        conversion_->cancelClicked();
}

} // namespace brindle
