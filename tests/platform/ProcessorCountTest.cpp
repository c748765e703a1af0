// The processor count is what the program may use, not what the machine has.
#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

#include "ProgramFolder.h"

namespace brindle {
namespace {

TEST(ProcessorCount, FollowsTheAllowedSet)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    EXPECT_LE(processorCount(), CPU_COUNT(&all));
    EXPECT_GE(processorCount(), 1);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;

    // A thread held to one processor, as `taskset -c N` holds a whole program.
    int seen = 0;
    std::thread held([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof(one), &one) == 0)
            seen = processorCount();
    });
    held.join();
    EXPECT_EQ(seen, 1);
}

TEST(ProcessorCount, CgroupQuotaInProcessors)
{
    struct Case {
        const char* cpuMax;
        std::optional<int> processors;
    } cases[] = {
        {"max 100000", std::nullopt}, {"200000 100000", 2},       {"150000 100000", 2},
        {"50000 100000", 1},          {"400000 50000", 8},        {"-1 100000", std::nullopt},
        {"", std::nullopt},           {"100000 0", std::nullopt}, {"12x 100000", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cpuQuotaProcessors(c.cpuMax), c.processors) << c.cpuMax;
}

} // namespace
} // namespace brindle
