#pragma once
// A small bounded queue between two pipeline stages. The producer closes it at its end; the
// consumer may leave it early (later pushes are refused and the item dropped); abort() wakes
// both sides for good. Items are owned by the queue while inside; leftovers are destroyed.
#include <condition_variable>
#include <deque>
#include <mutex>

namespace brindle::engine {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}
    // A consumer that waits on an empty queue is woken once `wakeAt` items are in, or at an item
    // `urgent` names: a fast consumer then wakes once for a few items, not for each one.
    // `wakeAt` must be below `capacity`, or a producer could wait on a consumer never woken.
    BoundedQueue(size_t capacity, size_t wakeAt, bool (*urgent)(const T&))
        : capacity_(capacity), wakeAt_(wakeAt), urgent_(urgent)
    {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // false when the consumer left or the queue was aborted; the item is then dropped.
    bool push(T item)
    {
        std::unique_lock lock(m_);
        notFull_.wait(lock, [&] { return items_.size() < capacity_ || gone_; });
        if (gone_)
            return false;
        items_.push_back(std::move(item));
        const bool wake = items_.size() >= wakeAt_ || (urgent_ && urgent_(items_.back()));
        lock.unlock();
        if (wake)
            notEmpty_.notify_one();
        return true;
    }

    // Blocks until an item would be taken without waiting; false once the consumer left. A
    // producer that waits here before making its item holds nothing while the queue is full.
    bool waitForRoom()
    {
        std::unique_lock lock(m_);
        notFull_.wait(lock, [&] { return items_.size() < capacity_ || gone_; });
        return !gone_;
    }

    // false once closed and empty, or aborted.
    bool pop(T& item)
    {
        std::unique_lock lock(m_);
        notEmpty_.wait(lock, [&] { return !items_.empty() || closed_ || gone_; });
        if (gone_ || items_.empty())
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        // A waiting producer is woken once the queue is half empty, not for every free place:
        // a fast producer would otherwise sleep and wake for each item.
        const bool wake = items_.size() <= capacity_ / 2;
        lock.unlock();
        if (wake)
            notFull_.notify_all();
        return true;
    }

    void close()
    {
        std::lock_guard lock(m_);
        closed_ = true;
        notEmpty_.notify_all();
    }

    // The consumer is done (or the task ends): refuse further items, drop those inside.
    void abort()
    {
        std::deque<T> left;
        {
            std::lock_guard lock(m_);
            gone_ = true;
            left.swap(items_);
            notEmpty_.notify_all();
            notFull_.notify_all();
        }
    }

    bool aborted() const
    {
        std::lock_guard lock(m_);
        return gone_;
    }

private:
    size_t capacity_;
    size_t wakeAt_ = 1;
    bool (*urgent_)(const T&) = nullptr;
    mutable std::mutex m_;
    std::condition_variable notEmpty_, notFull_;
    std::deque<T> items_;
    bool closed_ = false, gone_ = false;
};

} // namespace brindle::engine
