// The runner's rules that keep no state, on their own.
#include <gtest/gtest.h>

#include "RunnerRules.h"

namespace {

using namespace brindle::conversion;

constexpr int64_t Second = 1000000;

TEST(RunnerRules, ShortOutputWarningAllowsHalfASecondOrOnePercent)
{
    struct Case {
        int64_t end, expected;
        bool warned;
    };
    const Case cases[] = {
        {10 * Second - Second / 2, 10 * Second, false}, // half a second short of a short clip
        {10 * Second - Second / 2 - 1, 10 * Second, true},
        {3600 * Second - 36 * Second, 3600 * Second, false}, // 1 % of an hour
        {3600 * Second - 37 * Second, 3600 * Second, true},
        {12 * Second, 10 * Second, false}, // longer than asked is no loss
        {0, 0, false}, // nothing expected: nothing to compare
        {-5, 10 * Second, true}, // a position before the start reads as none
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortOutputWarning(c.end, c.expected).has_value(), c.warned) << c.end << " of " << c.expected;
    EXPECT_EQ(shortOutputWarning(-5, 10 * Second).value(),
              "The source ends at 00:00:00 of 00:00:10; the output is shorter.");
}

TEST(RunnerRules, FailureReasonNamesTheFileAndTheEnginesReason)
{
    EXPECT_EQ(failureReason("/home/u/Videos/clip one.avi", "Invalid data"), "clip one.avi: Invalid data");
    EXPECT_EQ(failureReason("/home/u/clip.avi", ""), "clip.avi: the engine gave no reason");
}

TEST(RunnerRules, ThreadPriorityOutsideTheBoxIsNormal)
{
    using brindle::engine::ThreadPriority;
    EXPECT_EQ(threadPriorityFromIndex(0), ThreadPriority::Idle);
    EXPECT_EQ(threadPriorityFromIndex(5), ThreadPriority::Highest);
    EXPECT_EQ(threadPriorityFromIndex(-1), ThreadPriority::Normal);
    EXPECT_EQ(threadPriorityFromIndex(6), ThreadPriority::Normal);
}

} // namespace
