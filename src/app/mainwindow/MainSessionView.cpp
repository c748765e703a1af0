/*
 * Carries the saved session's questions and orders to the parts of the main window that can answer
 * them, and keeps no state of its own. The runner, conversion, downloads and add-files parts are
 * fetched anew in the calls that need them and may be null; a query then yields false or an empty
 * result, and an order does nothing.
 */
#include "MainSessionView.h"

#include "DownloadFeature.h"
#include "Runner.h"
#include "TBrindle.h"
#include "TVelButton.h"

namespace brindle {

bool MainSessionView::ask(const std::string& text) { return w_.message(QString::fromStdString(text), 1); }
void MainSessionView::showMessage(const std::string& text) { w_.message(QString::fromStdString(text), 0); }
bool MainSessionView::converting() { return w_.converting(); }
bool MainSessionView::mergeOn() { return w_.runner() && w_.runner()->mergeMode(); }

void MainSessionView::setMergeOn(bool on)
{
    // A mode that already matches is left alone, so mergeSwitchClicked runs just for a real
    // change.
    if (!w_.conversion() || mergeOn() == on)
        return;
    w_.mergeSwitch()->SetDown(on);
    w_.conversion()->mergeSwitchClicked(on);
}

std::string MainSessionView::outputFileOf(const TDVDItem& task)
{
    return w_.runner() ? w_.runner()->outputFileOf(task) : std::string();
}

session::SessionDownload MainSessionView::downloadOf(const TDVDItem& task)
{
    // Without a download thread there is no target or size to save, so the result is a default
    // one.
    if (!task.DownloadThread)
        return {};
    return {task.DownloadThread->target().string(), task.DownloadThread->expectedSize()};
}

bool MainSessionView::resumeDownload(const TaskPtr& task, const session::SessionDownload& download)
{
    return w_.downloads() && w_.downloads()->resume(task, download.target, download.expectedSize);
}

void MainSessionView::tasksRestored()
{
    // As after adding files: the list shows, Clear and convert come on, the settings dialog
    // shows the current task.
    w_.hideEmptyListPicture();
    w_.mergeSwitch()->setEnabled(true);
    w_.clearButton()->setEnabled(true);
    // During a conversion the run button stays as it is.
    if (!w_.converting()) {
        w_.runButton()->show();
        w_.runButton()->setEnabled(true);
    }
    if (TDVDItem* current = w_.tasks().current(); current && !current->Downloading && w_.addFiles())
        w_.addFiles()->loadSettingsDialog(*current);
    w_.showCurrentProfile();
    w_.repaintTasks();
}

void MainSessionView::startBatch() { w_.runClicked(); }

} // namespace brindle
