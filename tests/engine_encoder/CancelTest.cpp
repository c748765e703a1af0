// A stalled input: a pipe whose writer stops sending. Stopping the batch ends the read that
// waits for data, which nothing else would end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EncoderHelpers.h"
#include "FFEncoder.h"
#include "TestSupport.h"

namespace {

using namespace brindle::engine;
using Clock = std::chrono::steady_clock;

// Writes the first `bytes` of a file into a pipe, then holds it open without writing until
// released.
class StallingWriter {
public:
    StallingWriter(const std::string& fifo, const std::string& source, size_t bytes)
    {
        // Read-write, so that it does not wait for the reader and the pipe has a writer from
        // the start (a pipe without one reads as ended).
        fd_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        std::ifstream in(source, std::ios::binary);
        data_.resize(bytes);
        in.read(data_.data(), std::streamsize(bytes));
        data_.resize(size_t(in.gcount()));
        thread_ = std::thread([this] {
            size_t done = 0;
            while (fd_ >= 0 && done < data_.size()) {
                ssize_t n = ::write(fd_, data_.data() + done, data_.size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            written_ = true;
            std::unique_lock lock(m_);
            cv_.wait(lock, [&] { return released_; });
        });
    }
    ~StallingWriter()
    {
        {
            std::lock_guard lock(m_);
            released_ = true;
            cv_.notify_all();
        }
        thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // All of it is written and the reader has taken it: the next read waits for data.
    bool drained() const
    {
        int queued = 0;
        return written_ && ::ioctl(fd_, FIONREAD, &queued) == 0 && queued == 0;
    }

private:
    int fd_ = -1;
    std::vector<char> data_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool released_ = false;
    std::atomic<bool> written_{false};
};

TEST(Cancel, AStalledPipeStopsWhenTheBatchIsStopped)
{
    const std::string wav = testsupport::makeClip("tone.wav", "-vn -c:a pcm_s16le", 10.0);
    ASSERT_FALSE(wav.empty());
    // Encoded on stage threads, and copied, which reads on the task's own thread.
    for (auto [output, options] : {std::pair{"out.mp3", "-c:a libmp3lame"}, {"out.wav", "-c:a copy"}}) {
        SCOPED_TRACE(options);
        testsupport::TempDir dir;
        const std::string fifo = dir.file("stalled.wav");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        StallingWriter writer(fifo, wav, 256 * 1024); // about 1.5 s of sound, then nothing
        ASSERT_TRUE(writer.ok());

        TFFEncoder e;
        EventLog log;
        log.attach(e);
        const int t = e.addTask(fifo);
        ASSERT_GE(t, 0) << e.lastError();
        ASSERT_TRUE(e.setOutput(t, OutputSpec{dir.file(output), options})) << e.lastError();
        ASSERT_TRUE(e.start(1));
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        auto waiting = [&] {
            std::lock_guard lock(log.m);
            return !log.progress.empty() && writer.drained();
        };
        while (!waiting() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(waiting());

        // Only the stop can end the read now: the limit catches a hang, on however slow a machine.
        const auto start = Clock::now();
        e.stop(true);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
        ASSERT_TRUE(log.of(t));
        EXPECT_EQ(log.of(t)->outcome, TerminateOutcome::Stopped) << log.of(t)->errorText;
    }
}

} // namespace
