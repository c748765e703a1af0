#pragma once
// A watched file's conversion through the program's runner: the file becomes the one task of a
// task list of its own, with the current profile, converted into the output folder.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BuildSettings.h"
#include "CompletionActions.h"
#include "FFDecoder.h"
#include "FolderWatch.h"
#include "ProfileList.h"
#include "Runner.h"
#include "RunnerView.h"
#include "Settings.h"
#include "TaskList.h"

namespace brindle::watch {

// Owned by the watch's front, next to its FolderWatch; user-interface thread only. Borrows the
// profile list and the settings, which outlive it. The runner's questions are answered yes (its
// only one is whether to stop) and its messages kept as the failure's reason.
class RunnerConversion : public WatchConverter, private conversion::RunnerView {
public:
    struct Choices {
        std::string outputFolder; // empty: the stored one
        // Per-run values the front puts into each task after its profile (a quality level ...);
        // a reason when the task cannot take them (it then fails without converting).
        std::function<std::optional<std::string>(TDVDItem&)> adjust;
    };

    RunnerConversion(const ProfileList& profiles, Settings& settings, Choices choices);
    ~RunnerConversion() override;

    void start(const std::string& source, std::function<void(const std::string& output)> writing,
               std::function<void(const WatchOutcome&)> done) override;
    void cancel() override;

private:
    void showMessage(const std::string& text) override;
    bool askOkCancel(const std::string&) override { return true; }
    void taskStarted(const std::string& input, const std::string& inputOptions, const std::string& output,
                     const std::string& outputOptions) override;
    bool playsSound() override { return false; }
    conversion::CompletionAction completionAction() override { return conversion::CompletionAction::NoAction; }
    conversion::SettingsBoxChoices settingsBoxes() override;
    std::string outputFolder(const RunValues& stored) override;
    void ended();

    class NoActions : public CompletionActions {
    public:
        bool openFolder(const std::string&) override { return true; }
        void revealFile(const std::string&) override {}
        bool shutdown() override { return false; }
        bool restart() override { return false; }
        void exit() override {}
    };

    const ProfileList& profiles_;
    Choices choices_;
    TaskList tasks_;
    NoActions actions_;
    engine::TFFDecoder decoder_;
    std::unique_ptr<conversion::Runner> runner_;
    std::function<void(const std::string&)> writing_;
    std::function<void(const WatchOutcome&)> done_;
    std::string message_; // the runner's last message
};

} // namespace brindle::watch
