/*
 * Converts one watched file by giving a conversion runner a private task list that holds just that
 * file. start() stores the two callbacks, builds the task through the add-files controller and
 * runs it; taskStarted() passes the output name on, and ended() turns the runner's summary into
 * the outcome. When nothing runs, start() queues a failure itself. Both ends empty done_ as they
 * take it, so one start() reports once.
 */
#include "RunnerConversion.h"

#include <QTimer>

#include "AddFiles.h"

namespace brindle::watch {

RunnerConversion::RunnerConversion(const ProfileList& profiles, Settings& settings, Choices choices)
    : profiles_(profiles), choices_(std::move(choices)),
      runner_(std::make_unique<conversion::Runner>(tasks_, settings.runStore(),
                                                   static_cast<conversion::RunnerView&>(*this), actions_))
{
    QObject::connect(runner_.get(), &conversion::Runner::batchEnded, runner_.get(), [this] { ended(); });
}

RunnerConversion::~RunnerConversion() = default;

void RunnerConversion::start(const std::string& source, std::function<void(const std::string&)> writing,
                             std::function<void(const WatchOutcome&)> done)
{
    writing_ = std::move(writing);
    done_ = std::move(done);
    // Without this, a message from the previous file could be reported as this one's reason.
    message_.clear();
    tasks_.clearAll();
    QuietAddFilesWindow window;
    AddFilesController adding(tasks_, profiles_, decoder_, window);
    adding.setPictures(false);
    const AddFilesResult added = adding.addFiles({source});
    std::optional<std::string> refused;
    if (!tasks_.empty()) {
        TDVDItem& task = tasks_.at(0);
        task.Ticked = true;
        if (choices_.adjust)
            refused = choices_.adjust(task);
        if (!refused)
            runner_->run();
    }
    if (runner_->isRunning())
        return;
    // Nothing started: said after start() returns, as an end always is.
    WatchOutcome outcome;
    // The reason is picked in order: the refusal by adjust, the add-files refusal, then the
    // runner's last message.
    outcome.error = refused      ? *refused
        : !added.refused.empty() ? "the engine cannot read it as video or audio" +
            (added.refusedWhy.empty() || added.refusedWhy[0].empty() ? std::string() : " (" + added.refusedWhy[0] + ")")
                                 : message_;
    QTimer::singleShot(0, runner_.get(), [this, outcome] {
        if (auto done = std::exchange(done_, {}))
            done(outcome);
    });
}

void RunnerConversion::cancel()
{
    if (runner_->isRunning())
        runner_->cancel();
}

void RunnerConversion::showMessage(const std::string& text) { message_ = text; }

void RunnerConversion::taskStarted(const std::string&, const std::string&, const std::string& output,
                                   const std::string&)
{
    if (writing_)
        writing_(output);
}

conversion::SettingsBoxChoices RunnerConversion::settingsBoxes()
{
    return conversion::settingsBoxesFor(profiles_, tasks_);
}

std::string RunnerConversion::outputFolder(const RunValues& stored)
{
    return choices_.outputFolder.empty() ? stored.outputDir : choices_.outputFolder;
}

void RunnerConversion::ended()
{
    const auto& s = runner_->summary();
    WatchOutcome outcome;
    outcome.outputs = s.outputs;
    // Cancelled wins over the counts. A run without failures that also has no output stays Failed,
    // the default kind.
    if (s.cancelled)
        outcome.kind = WatchOutcome::Kind::Cancelled;
    else if (s.failed == 0 && s.refused == 0 && !s.outputs.empty())
        outcome.kind = WatchOutcome::Kind::Converted;
    if (outcome.kind == WatchOutcome::Kind::Failed)
        outcome.error = message_.empty() ? "the conversion failed" : message_;
    // The first warning replaces the text set above; a converted file can carry one too.
    if (!s.warnings.empty())
        outcome.error = s.warnings.front();
    // done_ is emptied before the call, so a callback that starts the next file can set a new one
    // without it being wiped here.
    if (auto done = std::exchange(done_, {}))
        done(outcome);
}

} // namespace brindle::watch
