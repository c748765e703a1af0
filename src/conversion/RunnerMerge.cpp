// Merging: the join of the parts into one file, and what becomes of the parts when it fails.
#include "Runner.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace brindle::conversion {

void Runner::mergeSwitchClicked(bool on)
{
    mergeMode_ = on;
    if (on && !store_.mergeTipShown()) {
        view_.showMessage(MergeTipText);
        store_.noteMergeTipShown();
    }
}

void Runner::onTimerMerge()
{
    Timer_merge.stop();
    if (!engine_.clear()) {
        engine_.waitForEnd();
        engine_.clear();
    }
    engineTasks_.clear();
    frameHooks_.clear();
    started_.clear();
    cancelledAlone_.clear();
    const std::vector<std::string> parts = joinParts();
    const int index = engine_.addTask(parts.front(), "");
    if (index < 0) {
        mergeFailed(engine_.lastError());
        return;
    }
    for (size_t k = 1; k < parts.size(); ++k) {
        if (engine_.addInput(index, parts[k], "") < 0) {
            mergeFailed(engine_.lastError());
            return;
        }
    }
    engine::OutputSpec spec;
    spec.fileName = joinOutputPath(runSettings_.outputDir, *lastProcessed_, parts.front());
    spec.nextName = [outputDir = runSettings_.outputDir, last = lastProcessed_, first = parts.front()] {
        return joinOutputPath(outputDir, *last, first);
    };
    spec.options = " -c:v copy -c:a copy";
    spec.joinInputs = true;
    if (!engine_.setOutput(index, spec)) {
        const std::string error = engine_.lastError();
        engine_.removeTask(index);
        mergeFailed(error);
        return;
    }
    build_.mergeList.clear();
    if (!engine_.start(1)) {
        mergeFailed(engine_.lastError());
        return;
    }
}

std::vector<std::string> Runner::joinParts() const
{
    // The merge list in its order, but only parts that were written whole: a refused task's path
    // was never created and may have been handed to the next part, a failed one is broken.
    std::vector<std::string> parts;
    for (const std::string& path : build_.mergeList)
        if (std::find(finishedParts_.begin(), finishedParts_.end(), path) != finishedParts_.end() &&
            std::find(parts.begin(), parts.end(), path) == parts.end())
            parts.push_back(path);
    return parts;
}

void Runner::mergeFailed(const std::string& error)
{
    engine_.clear();
    build_.mergeList.clear();
    // The parts are whole conversions of their tasks: they go to the output folder under the
    // names the tasks would have had, instead of vanishing with the merge folder.
    const std::vector<std::string> kept = keepParts();
    ++summary_.failed;
    summary_.cancelled = true;
    summary_.lastOutputFile.clear();
    for (const std::string& k : kept)
        summary_.outputs.push_back(k);
    returnToIdle();
    std::string text = "Merge failed: " + (error.empty() ? std::string("the engine gave no reason") : error);
    if (!kept.empty()) {
        text += "\rThe converted parts are kept:";
        for (const std::string& k : kept)
            text += "\r" + k;
    }
    view_.showMessage(text);
    emit batchEnded();
}

std::vector<std::string> Runner::keepParts()
{
    std::vector<std::string> kept;
    const size_t n = std::min(mergedTasks_.size(), finishedParts_.size());
    for (size_t k = 0; k < n; ++k) {
        const std::string& part = finishedParts_[k];
        const std::string target = joinOutputPath(runSettings_.outputDir, *mergedTasks_[k], part);
        std::error_code ec;
        std::filesystem::rename(part, target, ec);
        if (ec) { // another file system: copy, then let the merge folder's emptying take the part
            ec.clear();
            std::filesystem::copy_file(part, target, std::filesystem::copy_options::overwrite_existing, ec);
        }
        if (ec) {
            mergedTasks_[k]->Converted = false;
            mergedTasks_[k]->Progress = 0;
            --summary_.finished;
            continue;
        }
        kept.push_back(target);
    }
    mergedTasks_.clear();
    finishedParts_.clear();
    view_.repaintTasks();
    return kept;
}

void Runner::forgetParts()
{
    for (const TaskPtr& t : mergedTasks_) {
        t->Converted = false;
        t->Progress = 0;
    }
    summary_.finished -= static_cast<int>(mergedTasks_.size());
    mergedTasks_.clear();
    finishedParts_.clear();
    view_.repaintTasks();
}

} // namespace brindle::conversion
