// Batches under load: a long list of which part is converted many at once, and large pictures.
// Every task finishes, the rest of the list is left alone, and once the batch has ended the
// process has no more than 20 MB more in use than before it.
#include <fstream>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "RunnerFixture.h"

namespace runnertest {
namespace {

double statusMb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

// Bytes handed out by the allocator and not given back: what a leak grows. The resident size also
// holds what the allocator keeps for later, which depends on how many threads met its arenas,
// and so on how the machine scheduled them.
double inUseMb()
{
#ifdef __GLIBC__
    const struct mallinfo2 m = ::mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
#else
    return statusMb("RssAnon");
#endif
}

class LoadTest : public RunnerTest {};

TEST_F(LoadTest, BatchesFinishAndGiveTheirMemoryBack)
{
    const struct Case {
        const char* name;
        std::string clip;
        int listed, ticked, batchIndex;
    } cases[] = {
        {"40 of 200 listed, 10 at once", testsupport::makeClip("load_short.avi", "-c:v mpeg4 -c:a aac", 0.5, "320x240"),
         200, 40, 10},
        {"two 720p tasks at once",
         testsupport::makeClip("load_720p.avi", "-c:v mpeg4 -q:v 4 -c:a aac", 3.0, "1280x720", 30), 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.clip.empty());
        tasks.clearAll();
        for (int i = 0; i < c.listed; ++i)
            ASSERT_TRUE(addFile(c.clip, profile("mp4")));
        for (int i = 0; i < c.listed; ++i)
            tasks.at(i).Ticked = i % (c.listed / c.ticked) == 0;
        view.batchIndex = c.batchIndex;
#ifdef __GLIBC__
        ::malloc_trim(0); // the level before on the footing the runner leaves after
#endif
        const double before = inUseMb(), rssBefore = statusMb("RssAnon");
        ASSERT_TRUE(runToEnd());
        const double after = inUseMb(), rssAfter = statusMb("RssAnon");
        std::printf("%s: %.0f MB in use (%.0f resident) before, %.0f (%.0f) after\n", c.name, before, rssBefore, after,
                    rssAfter);
        EXPECT_EQ(runner->summary().finished, c.ticked) << (view.messages.empty() ? "" : view.messages.back());
        EXPECT_EQ(runner->summary().tasksAtOnce, std::min(c.ticked, c.batchIndex));
        int converted = 0;
        for (int i = 0; i < c.listed; ++i)
            converted += tasks.at(i).Converted;
        EXPECT_EQ(converted, c.ticked);
#ifndef __SANITIZE_ADDRESS__
        // The address checker holds freed memory back on purpose, so only a plain build can tell.
        EXPECT_LT(after - before, 20.0);
#endif
    }
}

} // namespace
} // namespace runnertest
