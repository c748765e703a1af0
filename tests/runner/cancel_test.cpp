// Cancelling a batch whose reader is stuck: the cancel returns without waiting for the reader and
// the batch ends, whether the reader waits on the task's token or on the window's thread.
#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <thread>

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

// A title served from a file. Once the conversion has read `budget` bytes (reads on the window's
// thread, the check when the task is added, always pass), a read either waits until its token is
// cancelled (as a disc reader waiting for the drive does), or every read is done on the window's
// thread and waited for, without looking at the token (as a reader bound to that thread does).
class StuckAdapter : public brindle::engine::MemoryAccessAdapter {
public:
    enum Mode { WaitsForTheToken, ReadsOnTheWindowThread };
    StuckAdapter(std::string path, Mode mode, int64_t budget)
        : path_(std::move(path)), mode_(mode), budget_(budget), owner_(std::this_thread::get_id())
    {}
    ~StuckAdapter() override { close(); }

    bool open(const std::string&, bool& streamed) override
    {
        streamed = false;
        f_ = std::fopen(path_.c_str(), "rb");
        return f_ != nullptr;
    }
    int read(uint8_t* buf, int size, const CancelToken& cancel) override
    {
        if (std::this_thread::get_id() == owner_ || served_ < budget_) {
            served_ += size;
            return int(std::fread(buf, 1, size_t(size), f_));
        }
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

    std::atomic<bool> stuck{false};

private:
    std::string path_;
    Mode mode_;
    const int64_t budget_;
    const std::thread::id owner_;
    int64_t served_ = 0; // on the conversion's thread only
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
        StuckAdapter adapter(clip, mode, testsupport::GatedInput::sizeOf(clip) / 4);
        runner->setConversionAdapterFactory([&](int) -> brindle::engine::MemoryAccessAdapter* { return &adapter; });
        const int threadsBefore = threadsNow();

        runner->run();
        ASSERT_TRUE(spinUntil([&] { return adapter.stuck.load(); }, 120));

        // The stuck read never ends by itself: a cancel or a batch end that waited for it would
        // hang, so these limits only catch that, on however slow a machine.
        const auto start = Clock::now();
        runner->cancel();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20)) << "cancel blocked the window's thread";
        ASSERT_TRUE(spinUntil([&] { return !runner->isRunning(); }, 60)) << "the batch did not end";
        EXPECT_TRUE(runner->summary().cancelled);
        EXPECT_FALSE(t->Converted);
        EXPECT_EQ(view.waitShown, view.waitClosed);
        // At most the engine's idle event thread is left, and it goes with the runner.
        EXPECT_LE(threadsNow(), threadsBefore + 1);
    }
}

} // namespace
} // namespace runnertest
