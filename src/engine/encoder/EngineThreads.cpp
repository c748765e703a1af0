/*
 * Keeps track of the running engine threads so that a change of niceness reaches each of them, and
 * holds the pause and stop state that they wait on. A thread registers itself through an
 * EngineThreadScope, which also switches its locale and undoes both on exit.
 */
#include "Transcoder.h"

#include <clocale>
#include <locale.h>
#include <sys/resource.h>
#include <unistd.h>

// The engine's threads: their niceness, their numeric locale, and the batch's pause and stop.
namespace brindle::engine {

void ThreadRegistry::enter()
{
    int tid = static_cast<int>(::gettid());
    {
        std::lock_guard lock(m_);
        // Registering comes before nice_ is read, while setNice stores before it walks the set. A
        // level changed in between is therefore applied by one side or the other.
        tids_.insert(tid);
    }
    if (nice_.load() != 0)
        ::setpriority(PRIO_PROCESS, tid, nice_.load()); // raising may be refused: keep the level
}

void ThreadRegistry::leave()
{
    std::lock_guard lock(m_);
    tids_.erase(static_cast<int>(::gettid()));
}

void ThreadRegistry::setNice(int n)
{
    nice_ = n;
    std::lock_guard lock(m_);
    for (int tid : tids_)
        ::setpriority(PRIO_PROCESS, tid, n);
}

namespace {
locale_t cLocale()
{
    static locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}
} // namespace

EngineThreadScope::EngineThreadScope(ThreadRegistry& r) : r_(r)
{
    if (locale_t c = cLocale())
        oldLocale_ = ::uselocale(c);
    r_.enter();
}

EngineThreadScope::~EngineThreadScope()
{
    r_.leave();
    if (oldLocale_)
        ::uselocale(static_cast<locale_t>(oldLocale_));
}

void RunControl::reset()
{
    std::lock_guard lock(m_);
    paused_ = false;
    stop_ = false;
}

void RunControl::setPaused(bool p)
{
    std::lock_guard lock(m_);
    paused_ = p;
    cv_.notify_all();
}

bool RunControl::paused() const
{
    std::lock_guard lock(m_);
    return paused_;
}

void RunControl::requestStop()
{
    std::lock_guard lock(m_);
    stop_ = true;
    cv_.notify_all();
}

bool RunControl::waitWhilePaused()
{
    std::unique_lock lock(m_);
    // A stop also ends the wait, so a paused thread can leave; the result is then false.
    cv_.wait(lock, [&] { return !paused_ || stop_.load(); });
    return !stop_.load();
}

} // namespace brindle::engine
