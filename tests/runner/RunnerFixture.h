#pragma once
// A scripted main window, a recording set of completion actions and a fixture that makes tasks
// from generated clips with the shipped catalogue, the way adding files does.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AddFiles.h"
#include "CompletionActions.h"
#include "FFDecoder.h"
#include "GatedInput.h"
#include "ProfileList.h"
#include "Runner.h"
#include "Settings.h"
#include "TaskList.h"
#include "TestSupport.h"

namespace runnertest {

using brindle::conversion::CompletionAction;
using brindle::conversion::EditPicture;
using brindle::conversion::Runner;

class ScriptedView : public brindle::conversion::RunnerView {
public:
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::deque<bool> answers; // taken in order; OK once they run out
    CompletionAction action = CompletionAction::NoAction;
    int batchIndex = 0;
    int cores = 1; // the options dialog's core number
    // The settings dialog's boxes; a fresh dialog's unless a test says otherwise.
    std::function<brindle::conversion::SettingsBoxChoices()> boxes;
    std::string outputDir;
    int disables = 0, restores = 0;
    bool runVisible = true, runEnabled = true, cancelVisible = false, cancelEnabled = false;
    std::vector<EditPicture> pictures;
    int waitShown = 0, waitClosed = 0;
    std::vector<bool> mergeSwitch;
    std::function<void()> onRepaint;
    std::vector<std::string> batchTexts; // each change of the whole batch's remaining time

    void showMessage(const std::string& text) override { messages.push_back(text); }
    bool askOkCancel(const std::string& text) override
    {
        questions.push_back(text);
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void disableControls() override { ++disables; }
    void restoreControls() override { ++restores; }
    void setRunButton(bool visible, bool enabled) override { runVisible = visible, runEnabled = enabled; }
    void setCancelButton(bool visible, bool enabled) override { cancelVisible = visible, cancelEnabled = enabled; }
    void setEditPicture(EditPicture p) override { pictures.push_back(p); }
    void setMergeSwitch(bool on) override { mergeSwitch.push_back(on); }
    void showWaitWindow() override { ++waitShown; }
    void closeWaitWindow() override { ++waitClosed; }
    std::vector<std::string> progressTexts;
    int progressClosed = 0;
    bool progressCancelled = false; // the progress window's cancel was pressed
    void showProgressWindow(const std::string& text) override { progressTexts.push_back(text); }
    void closeProgressWindow() override { ++progressClosed; }
    bool progressWindowCancelled() override { return progressCancelled; }
    void repaintTasks() override
    {
        if (onRepaint)
            onRepaint();
    }
    void showBatchRemaining(const std::string& text) override
    {
        if (batchTexts.empty() || batchTexts.back() != text)
            batchTexts.push_back(text);
    }
    CompletionAction completionAction() override { return action; }
    int batchCountIndex(const brindle::RunValues&) override { return batchIndex; }
    brindle::conversion::SettingsBoxChoices settingsBoxes() override
    {
        return boxes ? boxes() : RunnerView::settingsBoxes();
    }
    int coreCount(const brindle::RunValues&) override { return cores; }
    std::string outputFolder(const brindle::RunValues&) override { return outputDir; }
};

class RecordingActions : public brindle::CompletionActions {
public:
    std::vector<std::string> calls;
    bool openFolder(const std::string& folder) override
    {
        calls.push_back("openFolder " + folder);
        return true;
    }
    void revealFile(const std::string& file) override { calls.push_back("revealFile " + file); }
    bool shutdown() override
    {
        calls.push_back("shutdown");
        return true;
    }
    bool restart() override
    {
        calls.push_back("restart");
        return true;
    }
    void exit() override { calls.push_back("exit"); }
};

// Processes events until `done` holds or a generous safety limit passes; false on the limit.
bool spinUntil(const std::function<bool()>& done, int limitSeconds = 300);

class RunnerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    RunnerTest();
    ~RunnerTest() override;

    // The catalogue index of the profile with this picture name (unique in the shipped one).
    int profile(const std::string& picture) const;
    // Probes `path` into a new task with profile `profileIndex` and appends it.
    brindle::TaskPtr addFile(const std::string& path, int profileIndex);
    // Runs the batch and waits for its end; false when it did not end.
    bool runToEnd();
    std::string outFile(const std::string& name) const { return view.outputDir + name; }
    // Makes `task` read its source through a gate that holds its conversion once `share` of the
    // file has been read (see GatedInput); the gate lives as long as the fixture.
    testsupport::GatedInput& gate(brindle::TDVDItem& task, double share = 0.25);

    testsupport::TempDir dir;
    bool folderSet; // the program folder points at `dir` before anything reads it
    brindle::Settings settings;
    brindle::ProfileList profiles;
    brindle::TaskList tasks;
    brindle::engine::TFFDecoder decoder;
    ScriptedView view;
    RecordingActions actions;
    std::vector<std::unique_ptr<testsupport::GatedInput>> gates; // outlive the runner's inputs
    std::unique_ptr<Runner> runner;
    int batchEnds = 0;
};

} // namespace runnertest
