#pragma once
// A steady clock a test can hold and step: real time until held; then it stands still and
// moves only as the test steps it, so what a test looks at cannot run past it on a loaded
// machine. Any thread may read it.
#include <chrono>
#include <mutex>

namespace testsupport {

class HeldClock {
public:
    using Clock = std::chrono::steady_clock;
    Clock::time_point now()
    {
        std::lock_guard lock(m_);
        return held_ ? at_ : Clock::now() - lost_;
    }
    void hold()
    {
        std::lock_guard lock(m_);
        if (!held_)
            at_ = Clock::now() - lost_;
        held_ = true;
    }
    void step(std::chrono::microseconds d)
    {
        std::lock_guard lock(m_);
        at_ += d;
    }
    void run()
    {
        std::lock_guard lock(m_);
        if (held_)
            lost_ = Clock::now() - at_;
        held_ = false;
    }

private:
    std::mutex m_;
    bool held_ = false;
    Clock::time_point at_{};
    Clock::duration lost_{};
};

} // namespace testsupport
