#pragma once
#include <string>

#include "BuildSettings.h"
#include "CommandBuilder.h"
#include "Settings.h"

namespace brindle::conversion {

// What happens when a batch ends: the after-conversion menu of the main window, in its order.
enum class CompletionAction {
    NoAction,
    Exit,
    OpenDestinationFolder,
    ExitAndOpenDestinationFolder,
    RestartComputer,
    ShutDown,
};
inline constexpr int CompletionActionCount = 6;
inline const char* const CompletionActionNames[CompletionActionCount] = {
    "No Action",        "Exit",     "Open Destination Folder", "Exit and Open Destinaltion Folder",
    "Restart Computer", "Shut Down"};

// The list's per-row edit button while converting.
enum class EditPicture { Normal, Pause, Resume };

// What the batch is doing with a row's task.
enum class TaskRun { None, Running, Paused };

// The task list's rows as a batch changes them; the main window's list implements it.
// User-interface thread only.
class TaskRowsView {
public:
    virtual ~TaskRowsView() = default;
    virtual void setEditPicture(EditPicture picture) = 0;
};

// What the conversion runner asks of the main window. The main window implements it with its
// message dialog, wait window and controls; tests and the command-line program with their own.
// Called on the user-interface thread only. Everything but the two dialogs has a do-nothing
// default so a front end without that control need not care.
class RunnerView {
public:
    virtual ~RunnerView() = default;

    // The message dialog with an OK button only.
    virtual void showMessage(const std::string& text) = 0;
    // The message dialog with OK and Cancel; true for OK.
    virtual bool askOkCancel(const std::string& text) = 0;

    // Disables every control of the main window except the background, the minimise and exit
    // buttons, the scroll bar, run_button, cancel_button, the profile picker panel, the task
    // list, the hidden edit and Join_check, remembering each one's enabled state.
    virtual void disableControls() {}
    // Gives every control remembered by disableControls() its state back.
    virtual void restoreControls() {}

    virtual void setRunButton(bool /*visible*/, bool /*enabled*/) {}
    virtual void setCancelButton(bool /*visible*/, bool /*enabled*/) {}
    virtual void setEditPicture(EditPicture) {}
    virtual void setBusyCursor(bool) {}
    // Join_check shown up or down (the runner switches merging off for a lone task).
    virtual void setMergeSwitch(bool) {}

    virtual void showWaitWindow() {}
    virtual void closeWaitWindow() {}
    // The DVD progress window with its text ("Analyzing...") and animation.
    virtual void showProgressWindow(const std::string& /*text*/) {}
    virtual void closeProgressWindow() {}
    // The progress window's own cancel button was pressed since it was shown.
    virtual bool progressWindowCancelled() { return false; }

    virtual void hideProfilePicker() {}
    virtual void stopPreview() {}
    // Task fields changed (progress, remaining time, done marks).
    virtual void repaintTasks() {}
    // A task handed to the engine, with the options it was given (the input's and the output's).
    virtual void taskStarted(const std::string& /*input*/, const std::string& /*inputOptions*/,
                             const std::string& /*output*/, const std::string& /*outputOptions*/)
    {}
    // A task the engine could not convert, with the reason the message dialog gives next.
    virtual void taskFailed(const TDVDItem& /*task*/, const std::string& /*reason*/) {}
    // The whole batch's remaining time ("about 4–6 min left"); empty when there is none to tell.
    virtual void showBatchRemaining(const std::string& /*text*/) {}

    // Whether the completion sound may play at all (the stored choice decides when it may).
    virtual bool playsSound() { return true; }

    // The after-conversion menu's choice; "Open Destination Folder" at start.
    virtual CompletionAction completionAction() { return CompletionAction::OpenDestinationFolder; }

    // The options dialog's batch count (index of "Auto", "1" .. "10"); the stored one without it.
    virtual int batchCountIndex(const RunValues& stored) { return stored.batchCount; }

    // What a build reads of the dialogs, taken just before a batch is built. Without the
    // dialogs: a fresh settings dialog's boxes, the stored core number and output folder.
    virtual SettingsBoxChoices settingsBoxes() { return {}; }
    virtual int coreCount(const RunValues& stored) { return stored.cpuCore + 1; }
    virtual std::string outputFolder(const RunValues& stored) { return stored.outputDir; }

    // The build settings of a batch, through the one function every front end shares.
    RunSettings buildSettings(const RunValues& stored)
    {
        RunSettings rs = buildSettingsFrom(settingsBoxes(), coreCount(stored), outputFolder(stored));
        rs.loudness = loudness(stored);
        return rs;
    }
    // The loudness outputs are brought to: the stored choice unless the front end says otherwise.
    virtual std::optional<double> loudness(const RunValues& stored) { return stored.loudness; }
    RunSettings buildSettings(const Settings& settings) { return buildSettings(settings.runValues()); }
};

} // namespace brindle::conversion
