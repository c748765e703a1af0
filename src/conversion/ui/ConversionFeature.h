#pragma once
#include <functional>
#include <memory>
#include <string>

#include <QObject>

#include "Desktop.h"
#include "RunnerView.h"

namespace brindle {

namespace conversion {
class Runner;
}
class CompletionActions;
class ProfileChooser;
class Settings;
class TForm_Set;
class TForm_option;
class TForm_loaddvdprogress;
class TaskList;
class TVelButton;
class TVelButton_trun;
class TVelLabel;
class WindowShell;

// Converting the list: the convert and stop buttons, pause from the list's rows, the merge
// switch, the after-conversion choice and the question on leaving during a batch. It owns the
// runner and is its view; the live choices of the settings and options dialogs reach each batch
// through it.
//
// Owned by the main window; user-interface thread only. It borrows the task list, settings store,
// desktop and controls it is given, which outlive it.
class ConversionFeature final : public QObject, public conversion::RunnerView {
    Q_OBJECT
public:
    // The message when the output folder is missing and cannot be made.
    static std::string outputFolderError(const std::string& folder)
    {
        return "Cannot create the output folder:\r" + folder + "\rPlease choose another output folder.";
    }

    struct Controls {
        TVelButton* runButton = nullptr;
        TVelButton* cancelButton = nullptr;
        TVelButton_trun* mergeSwitch = nullptr;
        TVelButton* completionButton = nullptr; // the after-conversion choice
        conversion::TaskRowsView* list = nullptr;
        TVelLabel* batchLabel = nullptr; // the whole batch's remaining time, in the top bar
    };

    // `exitProgram` ends the program the window's way (its close timer).
    ConversionFeature(WindowShell& shell, TaskList& tasks, Settings& settings, const Desktop& desktop,
                      Controls controls, std::function<void()> exitProgram);
    ~ConversionFeature() override;

    conversion::Runner& runner() { return *runner_; }
    const conversion::Runner& runner() const { return *runner_; }
    bool converting() const;

    // The dialogs whose live choices each batch reads; either may be null.
    void setSettingsDialog(TForm_Set* dialog) { settingsDialog_ = dialog; }
    void setOptionsDialog(TForm_option* dialog);
    void setChooser(ProfileChooser* chooser) { chooser_ = chooser; }
    void setStopPreviewHook(std::function<void()> hook) { stopPreview_ = std::move(hook); }
    // The DVD progress window, shown with "Analyzing..." while a batch waits for the probes.
    void setProgressWindow(TForm_loaddvdprogress* window) { progress_ = window; }

    void runClicked();
    void cancelClicked();
    void togglePause();
    // One row's task alone (the list's edit and remove buttons and its menu while converting).
    conversion::TaskRun taskRun(int row) const;
    void toggleTaskPause(int row);
    void cancelTask(int row);
    void mergeSwitchClicked(bool down);
    void openCompletionMenu();

    // Leaving the program: during a batch asks first; true when the program may go (the batch
    // is then stopped). A batch that ends while the question is open withdraws it (false), so
    // its end is reported as any other.
    bool confirmExit(const std::string& question);
    // Stops a running batch at once, without any message.
    void stopForExit();

    // RunnerView
    void showMessage(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    void disableControls() override;
    void restoreControls() override;
    void setRunButton(bool visible, bool enabled) override;
    void setCancelButton(bool visible, bool enabled) override;
    void setEditPicture(conversion::EditPicture picture) override;
    void setBusyCursor(bool on) override;
    void setMergeSwitch(bool down) override;
    void showWaitWindow() override;
    void closeWaitWindow() override;
    void showProgressWindow(const std::string& text) override;
    void closeProgressWindow() override;
    bool progressWindowCancelled() override;
    void stopPreview() override;
    void repaintTasks() override;
    void showBatchRemaining(const std::string& text) override;
    void hideProfilePicker() override;
    conversion::CompletionAction completionAction() override;
    int batchCountIndex(const RunValues& stored) override;
    conversion::SettingsBoxChoices settingsBoxes() override;
    int coreCount(const RunValues& stored) override;

signals:
    // The batch is over and the window is back at rest.
    void batchEnded();

private:
    void showCompletion();

    WindowShell& shell_;
    TaskList& tasks_;
    Settings& settings_;
    Controls controls_;
    std::unique_ptr<CompletionActions> actions_;
    std::unique_ptr<conversion::Runner> runner_;
    TForm_Set* settingsDialog_ = nullptr;
    TForm_option* optionsDialog_ = nullptr;
    ProfileChooser* chooser_ = nullptr;
    TForm_loaddvdprogress* progress_ = nullptr;
    bool analyzing_ = false; // the progress window is up for this batch
    std::function<void()> stopPreview_;
    bool askingExit_ = false; // the exit question is open
    bool exitWithdrawn_ = false; // the batch ended under it
};

} // namespace brindle
