/*
 * Connects the editor window to the task list, the conversion runner and the DVD side. It opens
 * the editor on the current task, hands the runner a factory of effect hooks, and routes picture
 * requests to the file decoder or to a DVD factory. That factory arrives through
 * setDvdSourceFactory(), and openEditor() turns titles away until a usable one is set.
 */
#include "EditingFeature.h"

#include "Runner.h"
#include "TForm_edit.h"
#include "TaskEffects.h"
#include "TaskList.h"

namespace brindle::editing {

EditingFeature::EditingFeature(TaskList& tasks, EditingHost host, QWidget* window)
    : tasks_(tasks), host_(std::move(host)), window_(new TForm_edit(window))
{
    if (host_.message)
        window_->setMessageFunction(host_.message);
}

EditingFeature::~EditingFeature() = default;

std::string EditingFeature::startUpCheck() { return window_->controller().initialise(); }

void EditingFeature::connectRunner(conversion::Runner& runner)
{
    runner.setFrameHookFactory([](const TDVDItem& task) -> conversion::Runner::FrameHook {
        // Held by shared pointer because std::function copies its callable: copies of one hook
        // then work on the same effects, which live as long as the last copy.
        auto effects = std::make_shared<ConversionEffects>(task);
        return [effects](Bitmap& frame, bool beforeFilters) { effects->frame(frame, beforeFilters); };
    });
}

void EditingFeature::setDvdSourceFactory(SourceFactory factory)
{
    // Read before the factory is moved into the lambda below, after which it could no longer be
    // tested.
    dvdSource_ = bool(factory);
    // Files keep the decoder; titles go to the DVD subsystem's source.
    window_->controller().setSourceFactory(
        [dvd = std::move(factory)](const TDVDItem& task, bool dvdMode) -> std::unique_ptr<FrameSource> {
            if (dvdMode)
                return dvd ? dvd(task, true) : nullptr;
            return EditorController::openFile(task, false);
        });
}

void EditingFeature::openEditor()
{
    TDVDItem* task = tasks_.current();
    if (!task || task->Downloading)
        return;
    if (tasks_.dvdMode() && (!task->ProbeOK || !dvdSource_))
        return;
    if (host_.repaintTasks)
        host_.repaintTasks();
    window_->Edit(*task, tasks_.currentIndex(), tasks_.dvdMode());
    if (host_.repaintTasks)
        host_.repaintTasks();
}

} // namespace brindle::editing
