// The batch under the user's hand: cancel, pause and resume, and the same for one task.
#include "Runner.h"

#include <algorithm>

namespace brindle::conversion {

void Runner::cancel()
{
    if (phase_ != Phase::Running && phase_ != Phase::Merging)
        return;
    if (!view_.askOkCancel(CancelQuestionText))
        return;
    view_.setCancelButton(true, false);
    cancelled_ = true;
    build_.mergeList.clear();
    if (Timer_merge.isActive()) {
        // Between the parts and the join no engine task runs, so no end event would follow.
        Timer_merge.stop();
        forgetParts();
        returnToIdle();
        summary_.cancelled = true;
        emit batchEnded();
        return;
    }
    // The engine stops on its own threads and reports the end as the batch-end event; this
    // thread goes back to its loop meanwhile, so a reader that hands its reads to it is served.
    view_.showWaitWindow();
    stopping_ = true;
    Timer1.stop();
    engine_.stop(false);
}

void Runner::pause()
{
    if ((phase_ != Phase::Running && phase_ != Phase::Merging) || paused_ || !engine_.isWorking())
        return;
    engine_.pause();
    estimate_.pause();
    paused_ = true;
    view_.setEditPicture(EditPicture::Resume);
    Timer1.stop();
    for (const TaskPtr& task : tasks_.tasks())
        if (task->Ticked && task->Progress < 100 && (engineIndexOf(task.get()) >= 0 || tasks_.dvdMode()))
            task->StatusText = PausedText;
    view_.repaintTasks();
}

bool Runner::pauseTask(int listIndex, bool paused)
{
    if (phase_ != Phase::Running || listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    if (e < 0 || !engine_.pauseTask(e, paused))
        return false;
    if (paused)
        estimate_.pause(listIndex);
    else
        estimate_.resume(listIndex);
    updateStatusTexts(false);
    return true;
}

bool Runner::isTaskPaused(int listIndex) const
{
    if (listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    return e >= 0 && engine_.isTaskPaused(e);
}

bool Runner::isTaskRunning(int listIndex) const
{
    if (phase_ != Phase::Running || listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    return e >= 0 && engine_.isTaskRunning(e);
}

bool Runner::cancelTask(int listIndex)
{
    if (phase_ != Phase::Running || listIndex < 0 || listIndex >= tasks_.count())
        return false;
    const int e = engineIndexOf(&tasks_.at(listIndex));
    if (e < 0 || !engine_.stopTask(e))
        return false;
    // Its end comes as the engine's event; the batch's time goes on without it from now.
    estimate_.drop(listIndex);
    cancelledAlone_.push_back(e);
    updateStatusTexts(false);
    return true;
}

void Runner::resume()
{
    if (!paused_)
        return;
    engine_.resume();
    estimate_.resume();
    paused_ = false;
    view_.setEditPicture(EditPicture::Pause);
    Timer1.start();
    updateStatusTexts(false);
}

} // namespace brindle::conversion
