/*
 * Keeps the ordered tasks and the current index in step while tasks come and go. A removal first
 * passes the task through releaseTask(), then takes it off the list, brings the current index back
 * into range and reports through the listChanged hook. append() only stores the task and reports
 * nothing.
 */
#include "TaskList.h"

#include <algorithm>
#include <filesystem>

namespace brindle {

TaskPtr TaskList::newTask() { return std::make_shared<TDVDItem>(); }

void TaskList::append(TaskPtr task) { tasks_.push_back(std::move(task)); }

int TaskList::countBySourcePath(const std::string& path) const
{
    return static_cast<int>(
        std::count_if(tasks_.begin(), tasks_.end(), [&](const TaskPtr& t) { return t->SourcePath == path; }));
}

void TaskList::releaseTask(const TaskPtr& task)
{
    // The thread keeps only a weak reference, so dropping ours frees the task as soon as the
    // thread is not in the middle of a write; it is never written after that.
    if (task->Downloading && hooks_.stopDownload)
        hooks_.stopDownload(*task);
    task->DownloadThread = nullptr;
}

void TaskList::notifyChanged()
{
    if (hooks_.listChanged)
        hooks_.listChanged(tasks_.empty());
}

void TaskList::removeAt(int index)
{
    if (index < 0 || index >= count())
        return;
    // This copy keeps the task alive past erase(), until reset() lets go of it before the hook
    // runs.
    TaskPtr task = tasks_[static_cast<size_t>(index)];
    releaseTask(task);
    tasks_.erase(tasks_.begin() + index);
    task.reset();
    // With three tasks and current_ 2, removing one gives 1; an emptied list gives -1.
    if (current_ >= count())
        current_ = count() - 1;
    notifyChanged();
}

bool TaskList::removeBySourcePath(const std::string& path)
{
    if (hooks_.conversionRunning && hooks_.conversionRunning())
        return false;
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        if ((*it)->SourcePath == path) {
            releaseTask(*it);
            // erase() returns the next position, so only the other branch steps on.
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
    if (current_ >= count())
        current_ = count() - 1;
    notifyChanged();
    return true;
}

void TaskList::clearAll()
{
    if (hooks_.stopPreview)
        hooks_.stopPreview();
    for (auto& t : tasks_)
        releaseTask(t);
    tasks_.clear();
    current_ = -1;
    dvdMode_ = false;
    notifyChanged();
}

std::string outputBaseName(const std::string& sourcePath, int tasksInList)
{
    std::string name = std::filesystem::path(sourcePath).filename().string();
    std::replace(name.begin(), name.end(), '.', '_');
    // "a.b.mp4" with 2 tasks listed gives "a_b_mp4_Output_3".
    return name + "_Output_" + std::to_string(tasksInList + 1);
}

} // namespace brindle
