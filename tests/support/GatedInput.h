#pragma once
// A file served through the engine's memory input with a gate the test holds: reads made on the
// thread that built it (the engine's check when a task is added) always pass; the reads of the
// work itself pass until `budget` bytes have gone, then wait until the test releases the gate or
// the reading work is cancelled. So a conversion is still running when the test looks, however
// fast the machine is, and the test knows it has begun (its first bytes went through).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "MemoryInput.h"

namespace testsupport {

class GatedInput : public brindle::engine::MemoryAccessAdapter {
public:
    GatedInput(std::string path, int64_t budget)
        : path_(std::move(path)), budget_(budget), owner_(std::this_thread::get_id()),
          id_(brindle::engine::registerMemoryAdapter(this))
    {}
    ~GatedInput() override
    {
        brindle::engine::unregisterMemoryAdapter(id_);
        close();
    }
    GatedInput(const GatedInput&) = delete;
    GatedInput& operator=(const GatedInput&) = delete;

    // The input name to give the engine in place of the file's.
    std::string name() const { return brindle::engine::memoryInputName(id_, ""); }
    // Size of the file, for a budget that is a share of it.
    static int64_t sizeOf(const std::string& path)
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return 0;
        std::fseek(f, 0, SEEK_END);
        const int64_t n = ::ftello(f);
        std::fclose(f);
        return n;
    }

    // A read is waiting at the gate.
    bool held() const { return held_.load(); }
    // Every read passes from now on.
    void release()
    {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }

    bool open(const std::string&, bool& streamed) override
    {
        streamed = false;
        std::lock_guard lock(fileMutex_);
        if (f_)
            std::fclose(f_);
        f_ = std::fopen(path_.c_str(), "rb");
        return f_ != nullptr;
    }
    int read(uint8_t* buf, int size, const brindle::engine::CancelToken& cancel) override
    {
        if (std::this_thread::get_id() != owner_) {
            // The wake-up is there before the lock it takes and goes after it (see CancelToken.h).
            brindle::engine::CancelWake wake(cancel, [this] {
                std::lock_guard l(m_);
                cv_.notify_all();
            });
            std::unique_lock lock(m_);
            if (!released_ && served_ >= budget_) {
                held_ = true;
                cv_.wait(lock, [&] { return released_ || cancel.cancelled(); });
                held_ = false;
                if (!released_)
                    return -1;
            }
            served_ += size;
        }
        std::lock_guard lock(fileMutex_);
        const size_t n = std::fread(buf, 1, static_cast<size_t>(size), f_);
        return n == 0 && std::ferror(f_) ? -1 : static_cast<int>(n);
    }
    int64_t seek(int64_t offset, int whence, const brindle::engine::CancelToken&) override
    {
        std::lock_guard lock(fileMutex_);
        return ::fseeko(f_, offset, whence) == 0 ? ::ftello(f_) : -1;
    }
    void close() override
    {
        std::lock_guard lock(fileMutex_);
        if (f_)
            std::fclose(f_);
        f_ = nullptr;
    }
    // The token wakes the wait itself; nothing else to end.
    void stop() override {}

private:
    std::string path_;
    const int64_t budget_;
    const std::thread::id owner_;
    const int id_;
    std::mutex fileMutex_;
    std::FILE* f_ = nullptr;
    mutable std::mutex m_;
    std::condition_variable cv_;
    int64_t served_ = 0;
    bool released_ = false;
    std::atomic<bool> held_{false};
};

} // namespace testsupport
