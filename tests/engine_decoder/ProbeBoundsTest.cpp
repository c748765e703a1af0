// The probe of a source is bounded in time and in bytes read: a pipe nobody writes and a file
// that is mostly nothing are refused with a message instead of holding the caller.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <sys/stat.h>
#include <thread>

#include "CancelToken.h"
#include "Engine.h"
#include "FFDecoder.h"
#include "TestSupport.h"

namespace {

using brindle::engine::TFFDecoder;
using Clock = std::chrono::steady_clock;

// The limits below catch a wait for the 20-second probe bound (or for ever), on however slow a
// machine; they are no measure of speed.
TEST(ProbeBounds, AStalledPipeIsRefusedInTimeOrOnCancel)
{
    testsupport::TempDir dir;
    const std::string fifo = dir.file("silent.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // Without a writer the pipe reads as ended: refused at once.
        TFFDecoder d;
        const auto start = Clock::now();
        EXPECT_FALSE(d.open(fifo));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    }
    // A writer that sends nothing.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    {
        TFFDecoder d;
        d.setProbeLimits(500, 0);
        const auto start = Clock::now();
        EXPECT_FALSE(d.open(fifo));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_NE(d.lastError().find("could not be read within"), std::string::npos) << d.lastError();
    }
    {
        TFFDecoder d;
        auto token = brindle::engine::CancelToken::make();
        d.setCancelToken(token);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            token->cancel();
        });
        const auto start = Clock::now();
        EXPECT_FALSE(d.open(fifo));
        canceller.join();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_NE(d.lastError().find("cancelled"), std::string::npos) << d.lastError();
    }
    ::close(writer);
}

TEST(ProbeBounds, AHugeStretchOfNothingIsRefusedByTheByteBound)
{
    testsupport::TempDir dir;
    // A raw stream with a 100 MB run of zeros in front of its first frame.
    const std::string clip = testsupport::makeClip("c.ts", "-c:v mpeg2video -c:a mp2 -f mpegts");
    ASSERT_FALSE(clip.empty());
    const std::string padded = dir.file("padded.ts");
    {
        std::ofstream out(padded, std::ios::binary);
        std::string zeros(1 << 20, '\0');
        for (int i = 0; i < 100; ++i)
            out << zeros;
        std::ifstream in(clip, std::ios::binary);
        out << in.rdbuf();
    }
    TFFDecoder d;
    d.setProbeLimits(0, 16 << 20);
    EXPECT_FALSE(d.open(padded, "mpegts"));
    EXPECT_NE(d.lastError().find("could not be read within 16 MB"), std::string::npos) << d.lastError();
    TFFDecoder plain; // the clip itself is well within the usual bounds
    EXPECT_TRUE(plain.open(clip)) << plain.lastError();
}

} // namespace

namespace {

long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

// A 1.6 KB QuickTime file whose header states a sample table of 1.8 GB: the libraries would
// allocate it whole before finding the file too short.
TEST(ProbeBounds, AHeaderThatStatesAHugeTableIsNotAllocated)
{
    ASSERT_TRUE(brindle::engine::engineLoad());
    const std::string file = (testsupport::sourceDir() / "tests" / "engine_decoder" / "huge-table.mov").string();
    const long before = peakResidentKb();
    TFFDecoder d;
    (void)d.open(file); // refused or read as far as it goes; either way without the table
    EXPECT_LT(peakResidentKb() - before, 256 * 1024);
}
