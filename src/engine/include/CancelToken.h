#pragma once
// One cancellation token per piece of work (a batch, a task, a probe, a download, a playback).
//
// Threading: every method may be called from any thread at any time. cancel() is sticky and
// runs the token's wake-up callbacks once, on the cancelling thread, outside the token's lock;
// a callback must not block (it notifies a condition, closes a socket, ...). A child made from a
// parent is cancelled when the parent is; cancelling a child never touches its parent.
// Ownership: tokens are held by shared_ptr; whoever starts the work makes the token and hands
// it down. A child keeps its parent alive only through the callback it registered, which it
// removes when it is destroyed.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace brindle::engine {

class CancelToken : public std::enable_shared_from_this<CancelToken> {
public:
    using Ptr = std::shared_ptr<CancelToken>;

    static Ptr make() { return Ptr(new CancelToken()); }
    // A token cancelled together with `parent` (and at once if the parent already is).
    static Ptr child(const Ptr& parent)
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

    ~CancelToken()
    {
        if (auto p = parent_.lock())
            p->removeCallback(parentCallback_);
    }
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    void cancel()
    {
        std::map<int, std::function<void()>> run;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (cancelled_.exchange(true))
                return;
            run.swap(callbacks_);
        }
        for (auto& [id, f] : run)
            f();
    }
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Called once when the token is cancelled (at once, on this thread, if it already is).
    // Returns an id for removeCallback; 0 when it ran at once. Listening does not change the
    // token, so a holder of a const token may listen too.
    int onCancel(std::function<void()> wake) const
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!cancelled_) {
                const int id = ++nextId_;
                callbacks_.emplace(id, std::move(wake));
                return id;
            }
        }
        wake();
        return 0;
    }
    void removeCallback(int id) const
    {
        if (id == 0)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        callbacks_.erase(id);
    }

    // For FFmpeg's AVIOInterruptCB: {&CancelToken::interruptCallback, token.get()}.
    static int interruptCallback(void* opaque)
    {
        return opaque && static_cast<const CancelToken*>(opaque)->cancelled() ? 1 : 0;
    }

private:
    CancelToken() = default;

    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::map<int, std::function<void()>> callbacks_;
    mutable int nextId_ = 0;
    std::weak_ptr<CancelToken> parent_;
    int parentCallback_ = 0;
};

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
