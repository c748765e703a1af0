#pragma once
// Pieces of one playback: the packet queues between its reader and its decoders, and its clock.
#include "AudioOutput.h"
#include "AvHolders.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace brindle::engine::player {

using SteadyClock = std::chrono::steady_clock;

// A packet of one seek generation ("serial"); a null packet marks the input's end.
struct QueuedPacket {
    PacketPtr packet;
    int serial = 0;
};

// Packets of one stream between the reader and its decoder, bounded by bytes and count. A seek
// flushes it; abort() ends both sides for good. push() also returns when `interrupted` says so
// (a seek is waiting), after notify().
class PacketFifo {
public:
    PacketFifo(size_t maxBytes, size_t maxCount) : maxBytes_(maxBytes), maxCount_(maxCount) {}

    bool push(QueuedPacket item, const std::function<bool()>& interrupted)
    {
        std::unique_lock lock(m_);
        const size_t size = item.packet ? size_t(item.packet->size) : 0;
        cv_.wait(lock, [&] {
            return aborted_ || (interrupted && interrupted()) || items_.empty() ||
                (bytes_ + size <= maxBytes_ && items_.size() < maxCount_);
        });
        if (aborted_ || (interrupted && interrupted()))
            return false;
        bytes_ += size;
        items_.push_back(std::move(item));
        cv_.notify_all();
        return true;
    }

    // Waits for a packet; false once aborted.
    bool pop(QueuedPacket& item)
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return aborted_ || !items_.empty(); });
        if (aborted_)
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        bytes_ -= item.packet ? size_t(item.packet->size) : 0;
        cv_.notify_all();
        return true;
    }

    void flush()
    {
        std::deque<QueuedPacket> old;
        {
            std::lock_guard lock(m_);
            old.swap(items_);
            bytes_ = 0;
        }
        cv_.notify_all();
    }

    void abort()
    {
        {
            std::lock_guard lock(m_);
            aborted_ = true;
        }
        cv_.notify_all();
    }

    // Wakes a push that waits, so that it looks at its `interrupted` again.
    void notify()
    {
        std::lock_guard lock(m_);
        cv_.notify_all();
    }

    bool full() const
    {
        std::lock_guard lock(m_);
        return bytes_ >= maxBytes_ || items_.size() >= maxCount_;
    }

private:
    const size_t maxBytes_, maxCount_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<QueuedPacket> items_;
    size_t bytes_ = 0;
    bool aborted_ = false;
};

// The playback's clock in microseconds of the input. With sound it is the output's: the time
// of the first sample written after the last seek plus what the output reports as heard.
// Without, real time (times the output's clock rate, so that tests may run it fast). Until the
// first sound or picture after a seek it holds at the seek's target.
class PlayClock {
public:
    void reset(int64_t holdUs, audio::AudioOutput* output, int sampleRate, double rate)
    {
        std::lock_guard lock(m_);
        hold_ = holdUs;
        output_ = output;
        sampleRate_ = sampleRate;
        rate_ = rate > 0 ? rate : 1.0;
        based_ = false;
    }
    // The sound's first sample after a seek has this time.
    void startAudio(int64_t ptsUs)
    {
        std::lock_guard lock(m_);
        base_ = ptsUs;
        based_ = true;
    }
    // Without sound: real time runs from this picture's time on.
    void startWall(int64_t ptsUs)
    {
        std::lock_guard lock(m_);
        startWallLocked(ptsUs);
    }
    // The sound has ended: real time runs on from where it stopped.
    void continueOnWall()
    {
        std::lock_guard lock(m_);
        startWallLocked(nowLocked());
        output_ = nullptr;
    }
    void setPaused(bool paused)
    {
        std::lock_guard lock(m_);
        if (paused == wallPaused_)
            return;
        const auto now = SteadyClock::now();
        if (paused)
            wallPausedAt_ = now;
        else
            wallStart_ += now - wallPausedAt_;
        wallPaused_ = paused;
    }
    bool started() const
    {
        std::lock_guard lock(m_);
        return based_;
    }
    int64_t now() const
    {
        std::lock_guard lock(m_);
        return nowLocked();
    }
    double rate() const
    {
        std::lock_guard lock(m_);
        return rate_;
    }

private:
    void startWallLocked(int64_t ptsUs)
    {
        base_ = ptsUs;
        wallStart_ = SteadyClock::now();
        wallPausedAt_ = wallStart_;
        based_ = true;
    }
    int64_t nowLocked() const
    {
        if (!based_)
            return hold_;
        if (output_)
            return base_ + output_->playedFrames() * 1000000 / sampleRate_;
        const auto at = wallPaused_ ? wallPausedAt_ : SteadyClock::now();
        return base_ + int64_t(std::chrono::duration<double, std::micro>(at - wallStart_).count() * rate_);
    }

    mutable std::mutex m_;
    audio::AudioOutput* output_ = nullptr;
    int sampleRate_ = 1;
    double rate_ = 1.0;
    int64_t hold_ = 0, base_ = 0;
    bool based_ = false;
    SteadyClock::time_point wallStart_ = SteadyClock::now(), wallPausedAt_ = wallStart_;
    bool wallPaused_ = false;
};

} // namespace brindle::engine::player
