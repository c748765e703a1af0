#pragma once
// The runner's rules that keep no state: how many tasks run at once, the texts it shows, the
// engine options and the file time it gives an output.
#include <cstdint>
#include <optional>
#include <string>

#include "FFEncoder.h"

namespace brindle::conversion {

// How many engine tasks run at once: 1 for a DVD; else the batch count (index 0 "Auto" = 10),
// only 2 when more would ask for over twice the processors' threads, and never more than there
// are tasks.
int tasksAtOnce(int batchCountIndex, bool dvdMode, int threadDemand, int processors, int engineTasks);

// The remaining time of a task from its position and the time it has run, "hh:mm:ss", or
// "??:??:??" when it cannot be told or exceeds a day.
std::string remainingTimeText(int64_t totalUs, int64_t doneUs, int64_t elapsedUs);

// The question of "Open Destination Folder" at the end of a batch.
std::string completionQuestion(bool mergeMode, int finishedTasks);

// The line added under the failure message: the source's name and the engine's reason.
std::string failureReason(const std::string& sourcePath, const std::string& engineError);

// The warning of a task whose output ends early: what it should hold runs to `expectedEndUs`,
// the output reaches `endUs`. Nothing when the output is within half a second or 1 % of it.
std::optional<std::string> shortOutputWarning(int64_t endUs, int64_t expectedEndUs);

engine::ThreadPriority threadPriorityFromIndex(int threadMode);

// The engine options that copy the source's tags (file and streams) and chapters, or none of them.
std::string metadataOptions(bool keepSourceTags);
// Gives `output` the modification time of `source`; false when either cannot be reached.
bool keepFileTime(const std::string& source, const std::string& output);

} // namespace brindle::conversion
