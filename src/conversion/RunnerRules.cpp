/*
 * Stateless arithmetic and text building for a batch: how many tasks run together, how long one
 * still needs, whether an output came out short, and which options and file time it gets. Times
 * are 64-bit microsecond counts until timeText formats them. Values that cannot be used lead to a
 * fallback result instead of an exception.
 */
#include "RunnerRules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "TimeText.h"

namespace brindle::conversion {

namespace {

constexpr int64_t Second = 1000000;
constexpr int64_t Day = 24 * 3600 * Second;

} // namespace

int tasksAtOnce(int batchCountIndex, bool dvdMode, int threadDemand, int processors, int engineTasks)
{
    if (dvdMode)
        return 1;
    // Index 0 and anything outside 1 to 10 become 10.
    int n = batchCountIndex >= 1 && batchCountIndex <= 10 ? batchCountIndex : 10;
    // With 8 processors, a demand of 16 threads keeps n, while 17 cuts it to 2.
    if (n > 2 && threadDemand > 2 * processors)
        n = 2;
    return std::max(0, std::min(n, engineTasks));
}

std::string remainingTimeText(int64_t totalUs, int64_t doneUs, int64_t elapsedUs)
{
    const char* unknown = "??:??:??";
    if (doneUs <= 0 || elapsedUs <= 0)
        return unknown;
    const double speed = double(doneUs) / double(elapsedUs);
    // 25 s done of 100 s in 50 s gives speed 0.5, so 75 s of media need 150 s.
    const double left = std::nearbyint(double(totalUs - doneUs) / speed);
    // A position past the total makes this negative; the range check must precede the integer
    // cast.
    if (!std::isfinite(left) || left < 0 || left > double(Day))
        return unknown;
    return timeText(static_cast<int64_t>(left));
}

std::string completionQuestion(bool mergeMode, int finishedTasks)
{
    std::string text;
    if (mergeMode)
        text = "Tasks have been merged!";
    else if (finishedTasks == 1)
        text = "1 task has been finished.";
    else if (finishedTasks > 1)
        text = std::to_string(finishedTasks) + " tasks has been finished.";
    return text + "\r" + "Do you want to open output folder?";
}

std::string failureReason(const std::string& sourcePath, const std::string& engineError)
{
    const std::string name = std::filesystem::path(sourcePath).filename().string();
    return name + ": " + (engineError.empty() ? std::string("the engine gave no reason") : engineError);
}

std::optional<std::string> shortOutputWarning(int64_t endUs, int64_t expectedEndUs)
{
    // The 1 % share takes over above 50 s: at 200 s the slack is 2 s, so an end at 198 s passes.
    const int64_t slack = std::max<int64_t>(Second / 2, expectedEndUs / 100);
    if (expectedEndUs <= 0 || endUs >= expectedEndUs - slack)
        return std::nullopt;
    return "The source ends at " + timeText(std::max<int64_t>(endUs, 0)) + " of " + timeText(expectedEndUs) +
        "; the output is shorter.";
}

std::string metadataOptions(bool keepSourceTags)
{
    return keepSourceTags ? " -map_metadata 0 -map_chapters 0" : " -map_metadata -1 -map_chapters -1";
}

bool keepFileTime(const std::string& source, const std::string& output)
{
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(source, ec);
    if (ec)
        return false;
    std::filesystem::last_write_time(output, when, ec);
    return !ec;
}

engine::ThreadPriority threadPriorityFromIndex(int threadMode)
{
    if (threadMode < 0 || threadMode > 5)
        return engine::ThreadPriority::Normal;
    // The index is used directly as the enumerator's value, so both must keep the same order.
    return static_cast<engine::ThreadPriority>(threadMode);
}

} // namespace brindle::conversion
