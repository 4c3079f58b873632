/*
 * One mutex guards the queue, the drop count and the ending flag, which push() and finish() share
 * with run(). The worker swaps the queue out under the lock and handles the batch outside it,
 * until finish() sets ending and joins.
 */
#include "cli/observe/queued_worker.h"

namespace cli {

// thread is declared last in the class, so the mutex, the queue and the flags exist before run()
// uses them.
QueuedWorker::QueuedWorker(Handlers h, std::size_t queueCapacity)
    : handlers(std::move(h)), capacity(queueCapacity), thread([this] { run(); })
{
}

QueuedWorker::~QueuedWorker()
{
    finish();
}

bool QueuedWorker::push(const Observation &observation)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (ending)
            return false;
        if (queue.size() >= capacity) {
            ++droppedCount;
            return false;
        }
        queue.push_back(observation);
    }
    wake.notify_one();
    return true;
}

void QueuedWorker::finish()
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        ending = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

qint64 QueuedWorker::dropped() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return droppedCount;
}

void QueuedWorker::run()
{
    using Clock = std::chrono::steady_clock;
    if (handlers.begin)
        handlers.begin();
    const bool ticking = handlers.tick && handlers.tickEvery.count() > 0;
    Clock::time_point nextTick = Clock::now() + handlers.tickEvery;
    std::deque<Observation> taken;
    for (;;) {
        bool end = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            const auto ready = [this] { return ending || !queue.empty(); };
            if (ticking)
                wake.wait_until(lock, nextTick, ready);
            else
                wake.wait(lock, ready);
            taken.swap(queue);
            // Read under the same lock as the swap: push() refuses once ending is set, so this
            // batch is the last and nothing queued is left behind.
            end = ending;
        }
        // Written outside the lock: the loop's push() never waits for the disk.
        for (const Observation &o : taken)
            if (handlers.take)
                handlers.take(o);
        taken.clear();
        if (end)
            break;
        if (ticking && Clock::now() >= nextTick) {
            handlers.tick();
            // Counted from now, not from the missed time, so a slow batch delays the ticks instead
            // of causing a burst.
            nextTick = Clock::now() + handlers.tickEvery;
        }
    }
    if (handlers.tick)
        handlers.tick();
}

} // namespace cli
