#pragma once

// The thread a sink writes or sends on: the poll or listen loop hands observations over
// (push() takes a lock, copies and returns), the worker takes them in order and, where the
// sink asks for it, ticks at a fixed period. A slow disk or network holds back only the
// worker; the loop never waits for it.

#include "cli/observe/observation.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace cli {

class QueuedWorker
{
public:
    struct Handlers
    {
        std::function<void()> begin;                   // first, on the worker's thread
        std::function<void(const Observation &)> take; // each observation, in order
        std::function<void()> tick;                    // every tickEvery, and once at the end
        std::chrono::milliseconds tickEvery{0};        // 0: no tick but the last
    };

    // At most this many observations wait; beyond it the newest are dropped and counted, so
    // that a stalled disk cannot take the machine's memory (about a day of a busy bus takes
    // far longer to fill it than any disk stalls).
    static constexpr std::size_t DefaultCapacity = 200000;

    explicit QueuedWorker(Handlers handlers, std::size_t capacity = DefaultCapacity);
    ~QueuedWorker();
    QueuedWorker(const QueuedWorker &) = delete;
    QueuedWorker &operator=(const QueuedWorker &) = delete;

    // Queues the observation; false when the queue was full and it was dropped.
    bool push(const Observation &observation);
    // Takes what is queued, ticks the last time and ends the thread. Idempotent.
    void finish();

    // Observations dropped because the queue was full.
    qint64 dropped() const;

private:
    void run();

    Handlers handlers;
    std::size_t capacity;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Observation> queue;
    qint64 droppedCount = 0;
    bool ending = false;
    std::thread thread;
};

} // namespace cli
