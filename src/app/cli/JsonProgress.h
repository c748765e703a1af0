#pragma once
// brindle-cli --progress=json: one JSON object a line for each change of a task, for scripts.
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "TaskList.h"

namespace brindle::cli {

// The fields of a line, as the README lists them.
struct TaskReport {
    int task = 0; // 1 for the first task of the list
    std::string input;
    std::string state; // "waiting", "converting", "paused", "done", "failed", "stopped"
    int percent = 0;
    double speed = -1; // seconds of the source converted per second; -1: not known yet
    int64_t remaining = -1; // seconds; -1: not known
    std::string output; // "" until the task is started
    std::string warning;
    std::string error;
    bool operator==(const TaskReport&) const = default;
};

// One object, no line end: nulls for what is not known.
std::string jsonLine(const TaskReport& r);

// Writes a task's line whenever its report changes. User-interface thread only.
class JsonProgress {
public:
    using OutputOf = std::function<std::string(const TDVDItem&)>;
    JsonProgress(std::ostream& out, OutputOf outputOf) : out_(out), outputOf_(std::move(outputOf)) {}

    void failed(const TDVDItem& task, const std::string& reason) { errors_[&task] = reason; }
    // Once the batch is over a task that did not finish is "stopped".
    void update(const TaskList& tasks, bool batchOver);

private:
    TaskReport reportOf(const TDVDItem& t, int index, bool batchOver);

    std::ostream& out_;
    OutputOf outputOf_;
    std::map<const TDVDItem*, std::string> errors_;
    std::map<const TDVDItem*, std::string> outputs_; // kept once known: a failed task's too
    std::map<const TDVDItem*, TaskReport> last_;
};

} // namespace brindle::cli
