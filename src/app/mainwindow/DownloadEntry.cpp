/*
 * Carries out the download feature's view calls on the main window's dialogs, buttons, list and
 * desktop functions. The window reference is the only state, so the current profile, the task
 * count and the converting flag are read afresh on each call. Settings dialog, player, information
 * dialog and desktop functions are tested before use; the buttons are not, so they must exist by
 * then.
 */
#include "DownloadEntry.h"

#include <QClipboard>
#include <QGuiApplication>

#include "PlayerFeature.h"
#include "TBrindle.h"
#include "TForm_INFO.h"
#include "TForm_Tips.h"
#include "TVelButton.h"

namespace brindle {

bool MainDownloadView::message(const std::string& text, int mode, bool* deleteFile)
{
    TForm_Tips* tips = w_.messageDialog();
    // Only mode 2 starts the delete box from the caller's value.
    if (mode == 2 && deleteFile)
        tips->SetDeleteSourceChecked(*deleteFile);
    const TForm_Tips::Answer a = tips->ShowMessage(QString::fromStdString(text), mode);
    // Written in every mode and even when the answer is no, so the caller must test the returned
    // value before acting on the flag.
    if (deleteFile)
        *deleteFile = a.deleteSource;
    return a.confirmed;
}

void MainDownloadView::repaintTasks() { w_.repaintTasks(); }
void MainDownloadView::showEmptyList(bool empty) { w_.showEmptyList(empty); }
bool MainDownloadView::converting() { return w_.converting(); }
void MainDownloadView::setClearEnabled(bool on) { w_.clearButton()->setEnabled(on); }
void MainDownloadView::enableMergeSwitch() { w_.mergeSwitch()->setEnabled(true); }

void MainDownloadView::taskBecameReady(TDVDItem& task)
{
    if (w_.addFiles())
        w_.addFiles()->loadSettingsDialog(task);
    // During a conversion the run button is left as it is; the clear button is enabled either way.
    if (!w_.converting()) {
        w_.runButton()->show();
        w_.runButton()->setEnabled(true);
    }
    w_.clearButton()->setEnabled(true);
}

FileTaskContext MainDownloadView::fileTaskContext()
{
    FileTaskContext c;
    c.profiles = &w_.profiles();
    // The index and the count are copies taken now, while the profiles stay a pointer into the
    // window's list.
    c.profileIndex = w_.profiles().current();
    c.tasksInList = w_.tasks().count();
    return c;
}

void MainDownloadView::showWait(bool on)
{
    if (on)
        w_.showWaitWindow();
    else
        w_.closeWaitWindow();
}

void MainDownloadView::openFolder(const std::string& folder)
{
    if (w_.desktop().openFolder)
        w_.desktop().openFolder(folder);
}
void MainDownloadView::revealFile(const std::string& file)
{
    if (w_.desktop().revealFile)
        w_.desktop().revealFile(file);
}
void MainDownloadView::openUrl(const std::string& url)
{
    if (w_.desktop().openUrl)
        w_.desktop().openUrl(url);
}
void MainDownloadView::copyText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void MainDownloadView::showInformation(const TDVDItem& record)
{
    w_.createSourceInformation();
    // The dialog may still be null after the create call. Only the path is handed over; the other
    // fields of InfoSource keep their defaults.
    if (TForm_INFO* info = w_.sourceInformation()) {
        InfoSource s;
        s.path = record.SourcePath;
        info->ShowFor(s);
    }
}

void MainDownloadView::preview(const std::vector<TaskPtr>& files, int row, int64_t)
{
    // The record's own duration is the one shown.
    if (w_.player())
        w_.player()->previewFiles(files, row);
}

} // namespace brindle
