/*
 * Connects the conversion runner to the window: clicks go down to the runner, and the runner calls
 * back through the RunnerView methods to change buttons, cursor, messages and progress. Values a
 * batch needs come from the options and settings dialogs when they are set, otherwise from
 * RunnerView's defaults. Two pairs of state matter across calls: analyzing_ ties the shared
 * progress window to the current batch, while askingExit_ and exitWithdrawn_ let a batch that ends
 * under the open exit question take that question back.
 */
#include "ConversionFeature.h"

#include <filesystem>

#include <QAction>
#include <QMenu>

#include "TaskList.h"

#include "ProfileChooser.h"
#include "ProfilePicker.h"
#include "Runner.h"
#include "SessionActions.h"
#include "TForm_Set.h"
#include "TForm_loaddvd.h"
#include "TForm_option.h"
#include "TVelButton.h"
#include "TVelLabel.h"
#include "WindowShell.h"

namespace brindle {

namespace {

// The batch's completion actions: folders and files through the desktop, power off and reboot
// through the session, exit through the program's own way.
class DesktopActions final : public CompletionActions {
public:
    // Members are initialised in the order they are declared, so exit_ gets its copy before
    // session_ moves the original away. exit_ must stay declared above session_.
    DesktopActions(const Desktop& desktop, std::function<void()> exitProgram)
        : desktop_(desktop), exit_(exitProgram), session_(std::move(exitProgram))
    {}
    bool openFolder(const std::string& folder) override
    {
        // With the error code a missing or unreadable folder gives false instead of an exception.
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            return false;
        desktop_.openFolder(folder);
        return true;
    }
    void revealFile(const std::string& file) override { desktop_.revealFile(file); }
    bool shutdown() override { return session_.shutdown(); }
    bool restart() override { return session_.restart(); }
    void exit() override { exit_(); }

private:
    const Desktop& desktop_;
    std::function<void()> exit_;
    SessionActions session_;
};

} // namespace

// The runner gets *this and *actions_, so actions_ has to be declared, and thereby built, before
// runner_.
ConversionFeature::ConversionFeature(WindowShell& shell, TaskList& tasks, Settings& settings, const Desktop& desktop,
                                     Controls controls, std::function<void()> exitProgram)
    : shell_(shell), tasks_(tasks), settings_(settings), controls_(controls),
      actions_(std::make_unique<DesktopActions>(desktop, std::move(exitProgram))),
      runner_(std::make_unique<conversion::Runner>(tasks, settings.runStore(), *this, *actions_))
{
    connect(runner_.get(), &conversion::Runner::batchEnded, this, [this] {
        shell_.repaintTasks();
        emit batchEnded();
    });
}

ConversionFeature::~ConversionFeature()
{
    // Stopping calls back into this view, so it has to happen while the members are alive. Left to
    // the implicit destruction, runner_ would go after stopPreview_, which is declared below it.
    if (runner_)
        runner_->stopForExit();
    runner_.reset();
}

bool ConversionFeature::converting() const { return runner_ && runner_->isRunning(); }

void ConversionFeature::setOptionsDialog(TForm_option* dialog)
{
    // Setting the same dialog again would connect its actions a second time.
    if (optionsDialog_ == dialog)
        return;
    optionsDialog_ = dialog;
    if (!dialog)
        return;
    for (QAction* a : dialog->CompletionMenu()->actions())
        connect(a, &QAction::toggled, this, [this](bool on) {
            // toggled() also comes for an action being switched off; only the one switched on
            // names the new choice.
            if (on)
                showCompletion();
        });
    if (controls_.completionButton)
        controls_.completionButton->setEnabled(true);
    showCompletion();
}

void ConversionFeature::showCompletion()
{
    if (!controls_.completionButton)
        return;
    // The enum's value is the index into the names, so both must keep the same order.
    const int i = static_cast<int>(completionAction());
    controls_.completionButton->setToolTip(QStringLiteral("After conversion: ") +
                                           QString::fromLatin1(conversion::CompletionActionNames[i]));
}

void ConversionFeature::openCompletionMenu()
{
    // The point (0, height) is the button's lower left corner, so the menu opens right below it:
    // for a button 30 pixels high, at y = 30 in its own coordinates.
    if (optionsDialog_ && controls_.completionButton)
        optionsDialog_->CompletionMenu()->popup(
            controls_.completionButton->mapToGlobal(QPoint(0, controls_.completionButton->height())));
}

void ConversionFeature::runClicked()
{
    // A missing output folder is made, as the first run makes the default one; one that cannot
    // be made is named before anything starts.
    const std::string folder = buildSettings(settings_).outputDir;
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        // The folder is looked at again instead of trusting the call's result, as
        // create_directories() also returns false for a folder that already exists. A path taken
        // by a plain file ends here with the message.
        if (!std::filesystem::is_directory(folder, ec)) {
            shell_.showMessage(outputFolderError(folder));
            return;
        }
    }
    runner_->run();
}

void ConversionFeature::cancelClicked() { runner_->cancel(); }

void ConversionFeature::togglePause()
{
    if (runner_->isPaused())
        runner_->resume();
    else
        runner_->pause();
}

conversion::TaskRun ConversionFeature::taskRun(int row) const
{
    // The row is asked about only while a batch runs; an idle row and a row waiting its turn both
    // give None.
    if (!converting() || !runner_->isTaskRunning(row))
        return conversion::TaskRun::None;
    return runner_->isTaskPaused(row) ? conversion::TaskRun::Paused : conversion::TaskRun::Running;
}

void ConversionFeature::toggleTaskPause(int row)
{
    // Under a whole-batch pause the row's button resumes the batch, as it always did.
    if (runner_->isPaused())
        runner_->resume();
    else
        runner_->pauseTask(row, !runner_->isTaskPaused(row));
}

void ConversionFeature::cancelTask(int row) { runner_->cancelTask(row); }

void ConversionFeature::mergeSwitchClicked(bool down) { runner_->mergeSwitchClicked(down); }

bool ConversionFeature::confirmExit(const std::string& question)
{
    if (!converting())
        return true;
    // Both flags are set before the question opens, because the batch can end while it is open and
    // restoreControls() then reads them.
    askingExit_ = true;
    exitWithdrawn_ = false;
    const bool ok = shell_.askOkCancel(question);
    // Cleared before stopForExit() below, which can call restoreControls() itself: by then there
    // is no open question to withdraw.
    askingExit_ = false;
    // A withdrawn question counts as no, whatever answer it closed with.
    if (exitWithdrawn_ || !ok)
        return false;
    if (converting())
        runner_->stopForExit();
    return true;
}

void ConversionFeature::stopForExit() { runner_->stopForExit(); }

// ---- RunnerView -----------------------------------------------------------------------------

void ConversionFeature::showMessage(const std::string& text) { shell_.showMessage(text); }

bool ConversionFeature::askOkCancel(const std::string& text) { return shell_.askOkCancel(text); }

void ConversionFeature::disableControls() { shell_.holdControls(WindowShell::Hold::Converting); }

void ConversionFeature::restoreControls()
{
    shell_.releaseControls();
    // The batch is over: the exit question asks about a conversion that no longer runs.
    if (askingExit_ && !exitWithdrawn_) {
        // Set before the question is withdrawn, so confirmExit() finds it when askOkCancel()
        // returns; it also keeps a second call from withdrawing twice.
        exitWithdrawn_ = true;
        shell_.withdrawQuestion();
    }
}

void ConversionFeature::setRunButton(bool visible, bool enabled)
{
    controls_.runButton->setVisible(visible);
    controls_.runButton->setEnabled(enabled);
}

void ConversionFeature::setCancelButton(bool visible, bool enabled)
{
    controls_.cancelButton->setVisible(visible);
    controls_.cancelButton->setEnabled(enabled);
}

void ConversionFeature::setEditPicture(conversion::EditPicture picture) { controls_.list->setEditPicture(picture); }

void ConversionFeature::setBusyCursor(bool on) { shell_.setBusyCursor(on); }

void ConversionFeature::setMergeSwitch(bool down) { controls_.mergeSwitch->SetDown(down); }

void ConversionFeature::showWaitWindow() { shell_.showWaitWindow(); }

void ConversionFeature::closeWaitWindow() { shell_.closeWaitWindow(); }

void ConversionFeature::showProgressWindow(const std::string& text)
{
    // Only a DVD batch has anything to wait for; files start at once.
    if (!progress_ || !tasks_.dvdMode())
        return;
    // Set only past the DVD check, so for a batch of files closeProgressWindow() does nothing and
    // progressWindowCancelled() stays false.
    analyzing_ = true;
    progress_->ShowFor(progress_->parentWidget());
    progress_->SetText(QString::fromStdString(text));
    progress_->ShowStrip(true);
}

void ConversionFeature::closeProgressWindow()
{
    // A window that is up for a disc load, not for the batch, is left alone.
    if (!progress_ || !analyzing_)
        return;
    analyzing_ = false;
    progress_->ShowStrip(false);
    progress_->hide();
}

// The window's flag is also a cancelled disc load's: it counts only while the batch shows it.
bool ConversionFeature::progressWindowCancelled() { return analyzing_ && progress_ && progress_->Cancelled(); }

void ConversionFeature::stopPreview()
{
    if (stopPreview_)
        stopPreview_();
}

void ConversionFeature::repaintTasks() { shell_.repaintTasks(); }

void ConversionFeature::showBatchRemaining(const std::string& text)
{
    if (!controls_.batchLabel)
        return;
    // "5 min" is shown as "Batch: 5 min"; an empty text clears the label and hides it.
    controls_.batchLabel->SetCaption(text.empty() ? QString() : "Batch: " + QString::fromStdString(text));
    controls_.batchLabel->setVisible(!text.empty());
}

void ConversionFeature::hideProfilePicker()
{
    if (chooser_)
        chooser_->Picker()->HidePanel();
}

conversion::CompletionAction ConversionFeature::completionAction()
{
    // The qualified call reaches RunnerView's own default; unqualified it would call this override
    // again without end. The three methods below do the same.
    return optionsDialog_ ? optionsDialog_->Completion() : conversion::RunnerView::completionAction();
}

int ConversionFeature::batchCountIndex(const RunValues& stored)
{
    // The dialog's live choice wins over the stored values, which count only while no dialog is
    // set.
    return optionsDialog_ ? optionsDialog_->BatchCountIndex() : conversion::RunnerView::batchCountIndex(stored);
}

conversion::SettingsBoxChoices ConversionFeature::settingsBoxes()
{
    return settingsDialog_ ? settingsDialog_->BuildChoices() : conversion::RunnerView::settingsBoxes();
}

int ConversionFeature::coreCount(const RunValues& stored)
{
    return optionsDialog_ ? optionsDialog_->CoreCount() : conversion::RunnerView::coreCount(stored);
}

} // namespace brindle
