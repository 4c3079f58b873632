#pragma once

// The skeleton of a sink that writes on a thread of its own (the CSV, the metrics file, the
// report): take() queues the observation for a QueuedWorker and returns, finish() lets the
// worker take what is queued and then lets the sink end its output, and the first failure is
// held for the summary. A sink derived from it says only what it writes.

#include "cli/observe/observation.h"
#include "cli/observe/queued_worker.h"
#include "cli/observe/sink_failure.h"

#include <QString>

#include <atomic>
#include <memory>

namespace cli {

class QueuedSink : public ObservationSink
{
public:
    ~QueuedSink() override;
    QueuedSink(const QueuedSink &) = delete;
    QueuedSink &operator=(const QueuedSink &) = delete;

    void take(const Observation &observation) final;
    // Once: the worker takes what is queued and ends, then ended(). Every call: delivered().
    bool finish() final;
    QString failure() const final;

protected:
    QueuedSink() = default;

    // Starts the worker; last in the derived sink's constructor, once all its handlers use is
    // set. Its destructor calls finish(), while what the handlers use is still there.
    void start(QueuedWorker::Handlers handlers);
    // What the sink does once the worker has ended, on the caller's thread: a file closed,
    // the report written.
    virtual void ended() {}
    // An observation the full queue did not take, on the caller's thread.
    virtual void dropped() {}
    // Whether everything taken was delivered; by default, no failure and nothing lost.
    virtual bool delivered() const;

    // Keeps text as the failure unless one is held already.
    void fail(const QString &text) { failureHeld.set(text); }
    // Observations handed to take(), queued or not.
    qint64 taken() const { return takenCount; }
    // Observations the full queue did not take.
    qint64 droppedByQueue() const { return worker->dropped(); }

private:
    std::atomic<qint64> takenCount{0};
    bool finished = false;
    SinkFailure failureHeld;
    std::unique_ptr<QueuedWorker> worker;
};

} // namespace cli
