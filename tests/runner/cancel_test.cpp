// Cancelling a batch whose reader is stuck: the cancel returns at once and the batch ends
// within a second, whether the reader waits on the task's token or on the window's thread.
#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <mutex>

#include "MemoryInput.h"
#include "ProgramFolder.h"
#include "RunnerFixture.h"

namespace runnertest {
namespace {

using brindle::engine::CancelToken;
using Clock = std::chrono::steady_clock;

int threadsNow()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// A title served from a file. Once armed, a read either waits until its token is cancelled
// (as a disc reader waiting for the drive does), or every read is done on the window's thread
// and waited for, without looking at the token (as a reader bound to that thread does).
class StuckAdapter : public brindle::engine::MemoryAccessAdapter {
public:
    enum Mode { WaitsForTheToken, ReadsOnTheWindowThread };
    StuckAdapter(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {}
    ~StuckAdapter() override { close(); }

    bool open(const std::string&, bool& streamed) override
    {
        streamed = false;
        f_ = std::fopen(path_.c_str(), "rb");
        return f_ != nullptr;
    }
    int read(uint8_t* buf, int size, const CancelToken& cancel) override
    {
        if (!armed)
            return int(std::fread(buf, 1, size_t(size), f_));
        if (mode_ == WaitsForTheToken) {
            brindle::engine::CancelWake wake(cancel, [this] {
                std::lock_guard l(m_);
                cv_.notify_all();
            });
            std::unique_lock lock(m_);
            stuck = true;
            cv_.wait(lock, [&] { return cancel.cancelled(); });
            return -1;
        }
        // Handed to the window's thread; this thread waits for nothing else.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        int n = 0;
        QMetaObject::invokeMethod(qApp, [&] {
            n = int(std::fread(buf, 1, size_t(size), f_));
            std::lock_guard l(m);
            done = true;
            cv.notify_all();
        });
        stuck = true;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
        return n;
    }
    int64_t seek(int64_t offset, int whence, const CancelToken&) override
    {
        return ::fseeko(f_, offset, whence) == 0 ? ::ftello(f_) : -1;
    }
    void close() override
    {
        if (f_)
            std::fclose(f_);
        f_ = nullptr;
    }

    std::atomic<bool> armed{false}, stuck{false};

private:
    std::string path_;
    Mode mode_;
    std::FILE* f_ = nullptr;
    std::mutex m_;
    std::condition_variable cv_;
};

TEST_F(RunnerTest, CancelWithAStuckReaderReturnsAtOnceAndLeavesNoThread)
{
    const std::string clip = testsupport::makeClip("title.mpg", "-c:v mpeg2video -c:a mp2 -f dvd", 20.0, "720x576");
    ASSERT_FALSE(clip.empty());
    for (StuckAdapter::Mode mode : {StuckAdapter::WaitsForTheToken, StuckAdapter::ReadsOnTheWindowThread}) {
        SCOPED_TRACE(mode == StuckAdapter::WaitsForTheToken ? "waits for the token" : "reads on the window thread");
        tasks.clearAll();
        auto t = addFile(clip, profile("mp4"));
        ASSERT_TRUE(t);
        t->Probed = true;
        tasks.setDvdMode(true);
        StuckAdapter adapter(clip, mode);
        runner->setConversionAdapterFactory([&](int) -> brindle::engine::MemoryAccessAdapter* { return &adapter; });
        const int threadsBefore = threadsNow();

        runner->run();
        ASSERT_TRUE(spinUntil([&] { return !runner->startedList().empty(); }, 120));
        adapter.armed = true;
        ASSERT_TRUE(spinUntil([&] { return adapter.stuck.load(); }, 60));

        const auto start = Clock::now();
        runner->cancel();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "cancel blocked the window's thread";
        ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }, 10));
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1)) << "the batch took long to end";
        EXPECT_TRUE(runner->summary().cancelled);
        EXPECT_FALSE(t->Converted);
        EXPECT_EQ(view.waitShown, view.waitClosed);
        // At most the engine's idle event thread is left, and it goes with the runner.
        EXPECT_LE(threadsNow(), threadsBefore + 1);
    }
}

} // namespace
} // namespace runnertest
