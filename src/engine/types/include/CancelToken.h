#pragma once
// One cancellation token per piece of work (a batch, a task, a probe, a download, a playback).
//
// Threading: every method may be called from any thread at any time. cancel() is sticky and
// runs the token's wake-up callbacks once, on the cancelling thread, one after the other.
// A child made from a parent is cancelled when the parent is; cancelling a child never touches
// its parent.
//
// Callbacks: removeCallback() (and so a CancelWake going out of scope) returns only once the
// callback can no longer run: if cancel() is running it on another thread at that moment, the
// removal waits for it to return, the way a std::stop_callback's destructor does (the token is
// built on std::stop_source). So a callback may use what its remover frees right after the
// removal. What follows for a callback:
// - It must be short and must not block or throw: notify a condition, write to a descriptor,
//   stop an adapter, cancel another token.
// - It must not wait for a thread that may be removing it, nor take a lock that a thread holds
//   while it registers or removes it: that thread waits for the callback, and the callback for
//   that thread. Register the wake-up before taking the lock the wait uses, and remove it after
//   letting the lock go (a CancelWake declared before the lock does both).
// - It may run at once on the registering thread, inside onCancel(), when the token is already
//   cancelled.
// - It may remove itself or any other callback of its token, and may destroy what owns it (a
//   child token whose last holder goes inside its parent's cancel): removing a callback from
//   inside itself does not wait. It must then not touch its own captures after that point.
// Ownership: tokens are held by shared_ptr; whoever starts the work makes the token and hands
// it down. A child keeps its parent alive only through the callback it registered, which it
// removes when it is destroyed. The token owns the wake-up descriptor it hands out (wakeFd())
// and closes it when it goes, so a holder of the token may poll it as long as it holds the token.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>

#include <sys/eventfd.h>
#include <unistd.h>

namespace brindle::engine {

class CancelToken : public std::enable_shared_from_this<CancelToken> {
public:
    using Ptr = std::shared_ptr<CancelToken>;

    static Ptr make() { return Ptr(new CancelToken()); }
    // A token cancelled together with `parent` (and at once if the parent already is).
    static Ptr child(const Ptr& parent);

    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel();
    bool cancelled() const { return source_.stop_requested(); }

    // Called once when the token is cancelled (at once, on this thread, if it already is).
    // Returns an id for removeCallback; 0 when it ran at once. Listening does not change the
    // token, so a holder of a const token may listen too.
    int onCancel(std::function<void()> wake) const;
    // After this returns the callback is not running and will not run (see above).
    void removeCallback(int id) const;

    // An eventfd that becomes readable once the token is cancelled and stays so, for a poll()
    // beside the descriptor it waits on; made on first use; -1 when none could be made (then
    // poll with a timeout and look at cancelled()). The token closes it when it goes.
    int wakeFd() const;

    // For FFmpeg's AVIOInterruptCB: {&CancelToken::interruptCallback, token.get()}.
    static int interruptCallback(void* opaque)
    {
        return opaque && static_cast<const CancelToken*>(opaque)->cancelled() ? 1 : 0;
    }

private:
    CancelToken() = default;
    using Callback = std::stop_callback<std::function<void()>>;

    std::stop_source source_;
    mutable std::mutex mutex_; // guards the members below, never held while a callback runs
    mutable std::map<int, std::unique_ptr<Callback>> callbacks_;
    mutable int nextId_ = 0;
    mutable int wakeFd_ = -1;
    std::weak_ptr<CancelToken> parent_;
    int parentCallback_ = 0;
};

inline CancelToken::Ptr CancelToken::child(const Ptr& parent)
{
    Ptr t = make();
    if (parent) {
        std::weak_ptr<CancelToken> weak = t;
        t->parent_ = parent;
        t->parentCallback_ = parent->onCancel([weak] {
            if (auto c = weak.lock())
                c->cancel();
        });
    }
    return t;
}

inline CancelToken::~CancelToken()
{
    if (auto p = parent_.lock())
        p->removeCallback(parentCallback_);
    callbacks_.clear(); // nobody can cancel a token that is going: none of them runs
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

inline void CancelToken::cancel()
{
    if (!source_.request_stop()) // runs the callbacks, once
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

inline int CancelToken::onCancel(std::function<void()> wake) const
{
    const bool already = cancelled();
    auto callback = std::make_unique<Callback>(source_.get_token(), std::move(wake)); // may run it here
    if (already)
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = ++nextId_;
    callbacks_.emplace(id, std::move(callback));
    return id;
}

inline void CancelToken::removeCallback(int id) const
{
    if (id == 0)
        return;
    std::unique_ptr<Callback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = callbacks_.find(id);
        if (it == callbacks_.end())
            return;
        callback = std::move(it->second);
        callbacks_.erase(it);
    }
    callback.reset(); // waits for a run on another thread, outside the lock a callback may need
}

inline int CancelToken::wakeFd() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (wakeFd_ < 0)
        wakeFd_ = ::eventfd(cancelled() ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    return wakeFd_;
}

// Removes a wake-up callback when the waiting scope ends.
class CancelWake {
public:
    CancelWake(const CancelToken::Ptr& token, std::function<void()> wake) : token_(token)
    {
        if (token_)
            id_ = token_->onCancel(std::move(wake));
    }
    // For a token held by reference (a memory adapter's read): it must be held by a Ptr too.
    CancelWake(const CancelToken& token, std::function<void()> wake) : token_(token.shared_from_this())
    {
        id_ = token_->onCancel(std::move(wake));
    }
    ~CancelWake()
    {
        if (token_)
            token_->removeCallback(id_);
    }
    CancelWake(const CancelWake&) = delete;
    CancelWake& operator=(const CancelWake&) = delete;

private:
    std::shared_ptr<const CancelToken> token_;
    int id_ = 0;
};

} // namespace brindle::engine
