/*
 * Starts adds to the task list from a click or a drop and answers what the add-files controller
 * asks while it works. Both entry points test the add button and then hand over to the controller,
 * which was given this object as its window and so comes back through the overrides for a file
 * choice, a confirmation, the waits and the repaints. Those overrides pass the request on to the
 * shell, or to buttons, hooks and a dialog that may be unset.
 */
#include "AddFilesFeature.h"

#include <filesystem>

#include <QCoreApplication>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

#include "SkinWindow.h"
#include "TForm_Set.h"
#include "TVelButton.h"
#include "WindowShell.h"

namespace brindle {

// The controller gets *this before the members declared after adder_, such as the hooks, are
// constructed, so its constructor may keep the reference but must not call back through it.
AddFilesFeature::AddFilesFeature(WindowShell& shell, TaskList& tasks, const ProfileList& profiles,
                                 engine::TFFDecoder& decoder, Controls controls)
    : shell_(shell), profiles_(profiles), controls_(controls),
      adder_(std::make_unique<AddFilesController>(tasks, profiles, decoder, *this))
{}

AddFilesFeature::~AddFilesFeature() = default;

// With no add button bound nothing gates adding; with one, a disabled button refuses clicks and
// drops alike.
bool AddFilesFeature::canAdd() const { return !controls_.addButton || controls_.addButton->isEnabled(); }

void AddFilesFeature::addClicked()
{
    if (canAdd())
        adder_->addFiles();
}

AddFilesResult AddFilesFeature::addDropped(const std::vector<std::string>& paths)
{
    // A refused or empty drop gives a default result and never reaches the controller.
    if (canAdd() && !paths.empty())
        return adder_->addFiles(paths);
    return {};
}

std::vector<std::string> AddFilesFeature::droppedFiles(const QMimeData* mime)
{
    std::vector<std::string> files;
    if (!mime || !mime->hasUrls())
        return files;
    std::vector<std::string> given;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            given.push_back(url.toLocalFile().toStdString());
    // A dropped folder brings the media files directly in it, as one named on the command line.
    for (std::string& path : expandSources(given)) {
        std::error_code ec;
        // The error_code overload answers false for a path that cannot be examined instead of
        // throwing, so missing paths and folders simply drop out.
        if (std::filesystem::is_regular_file(path, ec))
            files.push_back(std::move(path));
    }
    return files;
}

QStringList AddFilesFeature::nameFilters(const std::vector<FileFilter>& filters)
{
    QStringList out;
    for (const FileFilter& f : filters) {
        // The dialog matches names exactly, so each pattern goes in both cases.
        QStringList patterns;
        // For example "*.avi;*.*" becomes "*.avi *.AVI *.*": the last pattern has no letters, so
        // both cases are equal and the second copy is skipped.
        for (const QString& pattern : QString::fromStdString(f.patterns).split(';', Qt::SkipEmptyParts)) {
            for (const QString& v : {pattern.toLower(), pattern.toUpper()})
                if (!patterns.contains(v))
                    patterns << v;
        }
        out << QString::fromStdString(f.caption) + " (" + patterns.join(' ') + ")";
    }
    return out;
}

std::unique_ptr<QFileDialog> AddFilesFeature::makeFileDialog(QWidget* parent, const std::vector<FileFilter>& filters,
                                                             int selectedFilter)
{
    auto dialog = std::make_unique<QFileDialog>(parent);
    if (parent)
        centreOnShow(dialog.get(), parent);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::ReadOnly, false);
    dialog->setSizeGripEnabled(true);
    dialog->setNameFilters(nameFilters(filters));
    // The dialog keeps its filters simplified ("All Supported Files  ..." loses a space), so the
    // one to select is taken from its own list.
    const QStringList shown = dialog->nameFilters();
    // An index outside the list leaves the dialog on the filter it chose itself.
    if (selectedFilter >= 0 && selectedFilter < shown.size())
        dialog->selectNameFilter(shown[selectedFilter]);
    return dialog;
}

bool AddFilesFeature::confirm(const std::string& text) { return shell_.askOkCancel(text); }

std::optional<std::vector<std::string>> AddFilesFeature::chooseFiles(const std::vector<FileFilter>& filters,
                                                                     int selectedFilter)
{
    // A chooser that is set replaces the dialog entirely, and the filters are then not used.
    if (fileChooser_)
        return fileChooser_();
    std::unique_ptr<QFileDialog> dialog = makeFileDialog(controls_.dialogParent, filters, selectedFilter);
    // A cancelled dialog is reported as nullopt, which keeps it distinct from an empty list of
    // files.
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::string> files;
    for (const QString& f : dialog->selectedFiles())
        files.push_back(f.toStdString());
    return files;
}

void AddFilesFeature::setWaitCursor(bool on) { shell_.setBusyCursor(on); }
void AddFilesFeature::disableControls() { shell_.holdControls(WindowShell::Hold::AddingFiles); }
void AddFilesFeature::restoreControls() { shell_.releaseControls(); }
void AddFilesFeature::showWaitWindow() { shell_.showWaitWindow(); }
void AddFilesFeature::closeWaitWindow() { shell_.closeWaitWindow(); }
// Handlers of pending events run inside this call, so other slots can be entered while an add is
// still on the stack.
void AddFilesFeature::processEvents() { QCoreApplication::processEvents(); }

void AddFilesFeature::enableMergeSwitch()
{
    if (controls_.mergeSwitch)
        controls_.mergeSwitch->setEnabled(true);
}

void AddFilesFeature::hideEmptyListPicture() { shell_.showEmptyList(false); }
void AddFilesFeature::repaintList() { shell_.repaintTasks(); }

void AddFilesFeature::setPlayerSource(const std::string& path, int64_t duration)
{
    if (playerSource_)
        playerSource_(path, duration);
}

void AddFilesFeature::stopPreview()
{
    if (stopPreview_)
        stopPreview_();
}

void AddFilesFeature::enableClearAndConvert()
{
    if (controls_.clearButton)
        controls_.clearButton->setEnabled(true);
    if (controls_.runButton)
        controls_.runButton->setEnabled(true);
    shell_.showCurrentProfile();
}

void AddFilesFeature::loadSettingsDialog(const TDVDItem& current)
{
    // The values are worked out and kept even with no dialog attached, so lastSettingsLoad()
    // follows the latest load either way.
    settingsLoad_ = settingsDialogLoad(profiles_.find(current.ProfileIndex), current);
    if (settingsDialog_)
        settingsDialog_->Load(settingsLoad_);
}

} // namespace brindle
