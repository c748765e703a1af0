#pragma once
#include <functional>
#include <string>
#include <vector>

#include "TDVDItem.h"

namespace brindle {

// The ordered list of tasks of the main window. Owned by the main window and used on the
// user-interface thread only. The list owns its tasks (shared ownership, so that a download
// thread can hold a weak reference that dies with the task).
class TaskList {
public:
    // What the list asks of its surroundings when it changes; any may be left empty.
    struct Hooks {
        std::function<void(TDVDItem&)> stopDownload = {}; // ask a download thread to end, no wait
        std::function<bool()> conversionRunning = {}; // refuses removal by source path
        std::function<void()> stopPreview = {};
        std::function<void(bool empty)> listChanged = {}; // repaint; empty => show the empty-list picture
    };

    TaskList() = default;
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // A fresh record, all fields zero or empty.
    static TaskPtr newTask();

    void append(TaskPtr task);
    int count() const { return static_cast<int>(tasks_.size()); }
    bool empty() const { return tasks_.empty(); }
    TDVDItem& at(int index) { return *tasks_.at(static_cast<size_t>(index)); }
    const TDVDItem& at(int index) const { return *tasks_.at(static_cast<size_t>(index)); }
    TaskPtr ptr(int index) const { return tasks_.at(static_cast<size_t>(index)); }
    const std::vector<TaskPtr>& tasks() const { return tasks_; }

    // Exact, case-sensitive comparison of SourcePath.
    int countBySourcePath(const std::string& path) const;

    // The row menu's remove: a downloading task's thread is told to end (not waited for).
    void removeAt(int index);
    // Refused (returns false) while a conversion runs.
    bool removeBySourcePath(const std::string& path);
    // Empties the list and leaves DVD mode.
    void clearAll();

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index) { current_ = index; }
    TDVDItem* current() { return current_ >= 0 && current_ < count() ? &at(current_) : nullptr; }

    bool dvdMode() const { return dvdMode_; }
    void setDvdMode(bool on) { dvdMode_ = on; }

private:
    void releaseTask(const TaskPtr& task);
    void notifyChanged();

    std::vector<TaskPtr> tasks_;
    int current_ = -1;
    bool dvdMode_ = false;
    Hooks hooks_;
};

// Base name of a file task's output: the file name with every "." made "_", then "_Output_"
// and the number of tasks in the list plus one.
std::string outputBaseName(const std::string& sourcePath, int tasksInList);

} // namespace brindle
