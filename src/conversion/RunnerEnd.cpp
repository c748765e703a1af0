// The end of a batch: the next DVD pass or the join, the way back to idle, the completion action.
#include "Runner.h"

#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace brindle::conversion {

void Runner::onBatchEnd()
{
    Timer1.stop();
    engine_.waitForEnd();
    if (stopping_) {
        stopping_ = false;
        view_.closeWaitWindow();
        view_.restoreControls();
    }
    if (phase_ == Phase::Merging && joinFailed_) {
        mergeFailed(joinError_);
        return;
    }
    endBatch(phase_ == Phase::Running);
}

void Runner::endBatch(bool nextPassAllowed)
{
    if (nextPassAllowed && tasks_.dvdMode() && !cancelled_) {
        const auto& all = tasks_.tasks();
        if (std::any_of(all.begin(), all.end(), [](const TaskPtr& t) { return t->Ticked && !t->Converted; })) {
            firstPass_ = false;
            // From the event loop, so that passes do not pile up on the stack. A cancel in
            // between finds no engine task to stop, so it is looked at here.
            QTimer::singleShot(0, this, [this] {
                if (cancelled_)
                    endBatch(false);
                else
                    pass();
            });
            return;
        }
    }
    // A lone part is joined as well: it is the whole result and must not vanish with the folder.
    if (phase_ == Phase::Running && !build_.mergeList.empty() && !joinParts().empty()) {
        phase_ = Phase::Merging;
        Timer_merge.start();
        return;
    }
    // Parts that were never joined go with the merge folder: their tasks must be converted again.
    if (cancelled_)
        forgetParts();
    returnToIdle();
    if (lastOutputFile_.empty())
        cancelled_ = true;
    summary_.cancelled = cancelled_;
    summary_.lastOutputFile = lastOutputFile_;
    if (!summary_.warnings.empty()) {
        std::string text = "These files were converted, but their source ends early:";
        for (const std::string& w : summary_.warnings)
            text += "\r" + w;
        view_.showMessage(text);
    }
    if (!cancelled_)
        completion();
    emit batchEnded();
}

void Runner::returnToIdle()
{
    resetMergeFolder();
    view_.setEditPicture(EditPicture::Normal);
    firstPass_ = true;
    paused_ = false;
    view_.setRunButton(true, true);
    view_.setCancelButton(false, false);
    cancelShown_ = false;
    view_.restoreControls();
    view_.showBatchRemaining(std::string());
    view_.repaintTasks();
    phase_ = Phase::Idle;
    releaseEngineMemory();
}

void Runner::releaseEngineMemory()
{
    // What the batch's tasks hold (inputs, decoders, encoders, buffers) goes now rather than at
    // the next run, and the allocator hands the freed pages back to the system.
    if (engine_.isWorking())
        return;
    engine_.waitForEnd();
    engine_.clear();
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void Runner::completion()
{
    const std::string folder = runSettings_.outputDir; // the folder this batch wrote to
    switch (view_.completionAction()) {
    case CompletionAction::NoAction:
        break;
    case CompletionAction::Exit:
        actions_.exit();
        break;
    case CompletionAction::OpenDestinationFolder: {
        int finished = 0;
        for (const TaskPtr& t : tasks_.tasks())
            if (t->Ticked && t->Progress == 100)
                ++finished;
        if (view_.askOkCancel(completionQuestion(mergeMode_, finished)))
            openOutput(actions_, folder, lastOutputFile_);
        break;
    }
    case CompletionAction::ExitAndOpenDestinationFolder:
        openOutput(actions_, folder, lastOutputFile_);
        actions_.exit();
        break;
    case CompletionAction::RestartComputer:
        actions_.restart();
        break;
    case CompletionAction::ShutDown:
        actions_.shutdown();
        break;
    }
}

} // namespace brindle::conversion
