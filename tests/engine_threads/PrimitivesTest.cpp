// The engine's threading primitives on their own: the cancel token (removal racing cancel, its
// wake-up descriptor, callbacks that remove themselves), the pipeline's bounded queue and the
// player's packet queue (wake-ups, close and abort while a side waits). The race rounds are the
// point under the address and thread sanitizers: a callback that outlived its removal shows there
// as a use after free or a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>

#include "CancelToken.h"
#include "PlayerParts.h"
#include "Queue.h"

namespace {

using brindle::engine::BoundedQueue;
using brindle::engine::CancelToken;
using brindle::engine::CancelWake;
using brindle::engine::player::PacketFifo;
using brindle::engine::player::QueuedPacket;
using namespace std::chrono_literals;

// A limit that only a hang reaches.
constexpr int kHangMs = 60000;

bool readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

// Cancel on one thread while others each remove their callback and free at once what it writes
// to, round after round, with every thread let go at the same moment.
TEST(CancelToken, CancelRacingRemovalNeverRunsACallbackPastItsRemoval)
{
    constexpr int kRemovers = 3;
    constexpr int kRounds = 3000;
    struct Round {
        CancelToken::Ptr token;
        std::unique_ptr<int> captured[kRemovers];
        int ids[kRemovers] = {};
    };
    Round round;
    std::atomic<int> ran{0};
    std::barrier start(kRemovers + 2), done(kRemovers + 2);
    auto prepare = [&] {
        round.token = CancelToken::make();
        for (int i = 0; i < kRemovers; ++i) {
            round.captured[i] = std::make_unique<int>(0);
            volatile int* target = round.captured[i].get();
            round.ids[i] = round.token->onCancel([target, &ran] {
                // Freed by its remover right after the removal; a while at it, so that a removal
                // that does not wait frees it under the callback's feet.
                for (int k = 0; k < 200; ++k)
                    *target = *target + 1;
                ++ran;
            });
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int r = 0; r < kRounds; ++r) {
            start.arrive_and_wait();
            round.token->cancel();
            done.arrive_and_wait();
        }
    });
    for (int i = 0; i < kRemovers; ++i)
        threads.emplace_back([&, i] {
            for (int r = 0; r < kRounds; ++r) {
                start.arrive_and_wait();
                round.token->removeCallback(round.ids[i]);
                round.captured[i].reset();
                done.arrive_and_wait();
            }
        });
    for (int r = 0; r < kRounds; ++r) {
        prepare();
        start.arrive_and_wait();
        done.arrive_and_wait();
        EXPECT_TRUE(round.token->cancelled());
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(ran.load(), kRounds * kRemovers);
}

// The same with a child token as the callback's owner: the task's token going while the batch is
// cancelled.
TEST(CancelToken, ChildGoingWhileItsParentIsCancelled)
{
    constexpr int kRounds = 3000;
    CancelToken::Ptr parent;
    CancelToken::Ptr child;
    std::unique_ptr<std::atomic<int>> captured;
    int id = 0;
    std::barrier start(3), done(3);
    std::thread canceller([&] {
        for (int r = 0; r < kRounds; ++r) {
            start.arrive_and_wait();
            parent->cancel();
            done.arrive_and_wait();
        }
    });
    std::thread owner([&] {
        for (int r = 0; r < kRounds; ++r) {
            start.arrive_and_wait();
            child->removeCallback(id);
            captured.reset();
            child.reset();
            done.arrive_and_wait();
        }
    });
    for (int r = 0; r < kRounds; ++r) {
        parent = CancelToken::make();
        child = CancelToken::child(parent);
        captured = std::make_unique<std::atomic<int>>(0);
        std::atomic<int>* target = captured.get();
        id = child->onCancel([target] {
            for (int k = 0; k < 200; ++k)
                ++*target;
        });
        start.arrive_and_wait();
        done.arrive_and_wait();
    }
    canceller.join();
    owner.join();
}

// A removal on another thread returns only after the callback that is running has returned.
TEST(CancelToken, RemovalWaitsForTheCallbackRunningOnAnotherThread)
{
    auto token = CancelToken::make();
    std::atomic<bool> entered{false}, removing{false}, removed{false}, removedWhileRunning{false};
    const int id = token->onCancel([&] {
        entered = true;
        while (!removing)
            std::this_thread::yield();
        // A removal that does not wait would be over well within this.
        std::this_thread::sleep_for(50ms);
        removedWhileRunning = removed.load();
    });
    std::thread canceller([&] { token->cancel(); });
    while (!entered)
        std::this_thread::yield();
    removing = true;
    token->removeCallback(id);
    removed = true;
    canceller.join();
    EXPECT_FALSE(removedWhileRunning.load());
}

// What a callback may do inside cancel(): remove itself and the others, be the last holder of a
// child token, listen again (and run at once).
TEST(CancelToken, CallbacksMayRemoveThemselvesAndOthersWithoutDeadlock)
{
    auto token = CancelToken::make();
    // Whichever of the two runs first removes the other, which then no longer runs; each also
    // listens again (and runs that at once) and removes itself, last: its captures go with it.
    int ids[2] = {}, ran = 0, ranLater = 0, laterIds[2] = {-1, -1};
    for (int i = 0; i < 2; ++i)
        ids[i] = token->onCancel([&, i] {
            ++ran;
            token->removeCallback(ids[1 - i]);
            laterIds[i] = token->onCancel([&] { ++ranLater; });
            const CancelToken& self = *token;
            const int id = ids[i];
            self.removeCallback(id);
        });

    auto parent = CancelToken::make();
    auto child = CancelToken::child(parent);
    bool childCancelled = false;
    token->onCancel([&child, &childCancelled] {
        CancelToken::Ptr last = std::move(child); // goes at the end of this callback
        last->onCancel([&childCancelled] { childCancelled = true; });
    });
    std::thread t([&] { token->cancel(); });
    t.join();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(ranLater, 1);
    EXPECT_TRUE(laterIds[0] == 0 || laterIds[1] == 0); // ran at once: nothing to remove
    EXPECT_FALSE(childCancelled); // its parent was not cancelled
    EXPECT_FALSE(child);

    // A parent's cancel whose callback drops the last holder of the child.
    parent = CancelToken::make();
    child = CancelToken::child(parent);
    std::weak_ptr<CancelToken> weak = child;
    parent->onCancel([&child] { child.reset(); });
    parent->cancel();
    EXPECT_TRUE(weak.expired());
}

TEST(CancelToken, ChildrenListenersAndTheWakeDescriptor)
{
    auto parent = CancelToken::make();
    auto child = CancelToken::child(parent);
    auto lone = CancelToken::make();
    const int fd = child->wakeFd();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(child->wakeFd(), fd); // one per token
    EXPECT_FALSE(readable(fd, 0));

    // Cancelling a child leaves its parent alone.
    auto other = CancelToken::child(parent);
    other->cancel();
    EXPECT_FALSE(parent->cancelled());
    EXPECT_FALSE(readable(fd, 0));

    // A poll waiting on the descriptor wakes when the parent is cancelled on another thread.
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = readable(fd, kHangMs); });
    parent->cancel();
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_TRUE(child->cancelled());
    EXPECT_TRUE(readable(fd, 0)); // and stays so

    // Late comers: a listener runs at once; a child is born cancelled; a descriptor made after
    // the cancel is readable at once.
    int ran = 0;
    EXPECT_EQ(parent->onCancel([&] { ++ran; }), 0);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(CancelToken::child(parent)->cancelled());
    lone->cancel();
    EXPECT_TRUE(readable(lone->wakeFd(), 0));

    // The token closes its descriptor when it goes.
    const int loneFd = lone->wakeFd();
    lone.reset();
    EXPECT_EQ(::fcntl(loneFd, F_GETFD), -1);

    // A removed listener never runs; a CancelWake removes its own at the end of its scope.
    auto token = CancelToken::make();
    int runs = 0;
    token->removeCallback(token->onCancel([&] { ++runs; }));
    {
        CancelWake wake(token, [&] { ++runs; });
    }
    token->cancel();
    token->cancel(); // sticky, and the callbacks run once
    EXPECT_EQ(runs, 0);
}

// Many producers and consumers through a small queue: everything arrives once; close ends the
// consumers once it is drained.
TEST(BoundedQueue, CarriesEveryItemOnceAndCloseEndsTheConsumersWhenDrained)
{
    BoundedQueue<int> q(3);
    constexpr int kProducers = 3, kConsumers = 3, kEach = 4000;
    std::vector<std::atomic<int>> seen(kProducers * kEach);
    std::vector<std::thread> producers, consumers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(q.push(p * kEach + i));
        });
    for (int c = 0; c < kConsumers; ++c)
        consumers.emplace_back([&] {
            int v = 0, last[kProducers];
            std::fill(std::begin(last), std::end(last), -1);
            while (q.pop(v)) {
                ++seen[size_t(v)];
                // One producer's items come out in the order it pushed them.
                EXPECT_GT(v % kEach, last[v / kEach]);
                last[v / kEach] = v % kEach;
            }
        });
    for (std::thread& t : producers)
        t.join();
    q.close();
    for (std::thread& t : consumers)
        t.join();
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i].load(), 1) << i;
}

// abort() wakes a producer waiting on a full queue and a consumer waiting on an empty one, and
// drops what is inside.
TEST(BoundedQueue, AbortWakesBothSidesAndDropsTheItems)
{
    auto counted = std::make_shared<int>(0);
    BoundedQueue<std::shared_ptr<int>> full(2);
    ASSERT_TRUE(full.push(counted));
    ASSERT_TRUE(full.push(counted));
    std::atomic<int> pushed{-1};
    std::thread producer([&] { pushed = full.push(counted) ? 1 : 0; }); // waits: full
    BoundedQueue<std::shared_ptr<int>> empty(2);
    std::atomic<int> popped{-1};
    std::thread consumer([&] {
        std::shared_ptr<int> item;
        popped = empty.pop(item) ? 1 : 0; // waits: empty
    });
    full.abort();
    empty.abort();
    producer.join();
    consumer.join();
    EXPECT_EQ(pushed.load(), 0);
    EXPECT_EQ(popped.load(), 0);
    EXPECT_TRUE(full.aborted());
    EXPECT_EQ(counted.use_count(), 1); // the items inside went with the abort
    EXPECT_FALSE(full.push(counted)); // and later ones are refused
    std::shared_ptr<int> item;
    EXPECT_FALSE(full.pop(item));

    // Closing leaves what is inside to be taken.
    BoundedQueue<int> q(2);
    ASSERT_TRUE(q.push(7));
    q.close();
    int v = 0;
    EXPECT_TRUE(q.pop(v));
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(q.pop(v));
}

// A producer waiting for room before it makes its item goes on once the consumer has taken half
// of a full queue, and learns that the consumer left.
TEST(BoundedQueue, WaitForRoomEndsWhenHalfIsTakenOrTheConsumerLeaves)
{
    BoundedQueue<int> q(4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(q.push(i));
    std::atomic<int> room{-1};
    std::thread producer([&] { room = q.waitForRoom() ? 1 : 0; }); // waits: full
    int v = 0;
    ASSERT_TRUE(q.pop(v));
    ASSERT_TRUE(q.pop(v));
    producer.join();
    EXPECT_EQ(room.load(), 1);
    EXPECT_TRUE(q.push(4));
    EXPECT_TRUE(q.push(5));

    std::thread left([&] { room = q.waitForRoom() ? 1 : 0; }); // waits: full again
    q.abort();
    left.join();
    EXPECT_EQ(room.load(), 0);
}

QueuedPacket packetOf(int bytes, int serial = 0)
{
    QueuedPacket p;
    p.packet = brindle::engine::makePacket();
    EXPECT_EQ(av_new_packet(p.packet.get(), bytes), 0);
    p.serial = serial;
    return p;
}

// The packet queue's bounds hold a producer until its consumer takes a packet; a seek's flush
// and an interrupted push let it go; abort ends both sides.
TEST(PacketFifo, WakeUpsFlushInterruptAndAbort)
{
    PacketFifo fifo(1000, 2);
    ASSERT_TRUE(fifo.push(packetOf(600), nullptr));
    EXPECT_FALSE(fifo.full());
    ASSERT_TRUE(fifo.push(packetOf(300), nullptr));
    EXPECT_TRUE(fifo.full()); // the count is reached

    // Over the bounds: waits for the consumer.
    std::atomic<int> pushed{-1};
    std::thread producer([&] { pushed = fifo.push(packetOf(500, 1), nullptr) ? 1 : 0; });
    QueuedPacket got;
    ASSERT_TRUE(fifo.pop(got));
    EXPECT_EQ(got.packet->size, 600);
    ASSERT_TRUE(fifo.pop(got));
    EXPECT_EQ(got.packet->size, 300);
    ASSERT_TRUE(fifo.pop(got)); // the waiting producer's, once there was room
    EXPECT_EQ(got.serial, 1);
    producer.join();
    EXPECT_EQ(pushed.load(), 1);

    // A flush empties it and lets a waiting producer in.
    ASSERT_TRUE(fifo.push(packetOf(900), nullptr));
    pushed = -1;
    producer = std::thread([&] { pushed = fifo.push(packetOf(900, 2), nullptr) ? 1 : 0; });
    fifo.flush();
    producer.join();
    EXPECT_EQ(pushed.load(), 1);
    ASSERT_TRUE(fifo.pop(got));
    EXPECT_EQ(got.serial, 2);

    // A push interrupted (a seek waits) returns without its packet once notified.
    ASSERT_TRUE(fifo.push(packetOf(900), nullptr));
    std::atomic<bool> seekWaits{false};
    pushed = -1;
    producer = std::thread([&] { pushed = fifo.push(packetOf(900, 3), [&] { return seekWaits.load(); }) ? 1 : 0; });
    seekWaits = true;
    fifo.notify();
    producer.join();
    EXPECT_EQ(pushed.load(), 0);

    // The end-of-input marker (no packet) counts no bytes.
    ASSERT_TRUE(fifo.push(QueuedPacket{nullptr, 4}, nullptr));
    ASSERT_TRUE(fifo.pop(got));
    ASSERT_TRUE(fifo.pop(got));
    EXPECT_FALSE(got.packet);
    EXPECT_EQ(got.serial, 4);

    // Abort wakes a consumer waiting on the empty queue; later calls are refused.
    std::atomic<int> popped{-1};
    std::thread consumer([&] {
        QueuedPacket p;
        popped = fifo.pop(p) ? 1 : 0;
    });
    fifo.abort();
    consumer.join();
    EXPECT_EQ(popped.load(), 0);
    EXPECT_FALSE(fifo.push(packetOf(10), nullptr));
}

} // namespace
