/*
 * Counts and queues observations; the first finish() joins the worker before ended() runs, so
 * ended() sees all that the handlers did. start() must come first: take() and finish() use worker
 * unchecked.
 */
#include "cli/observe/queued_sink.h"

namespace cli {

QueuedSink::~QueuedSink() = default;

void QueuedSink::start(QueuedWorker::Handlers handlers)
{
    worker = std::make_unique<QueuedWorker>(std::move(handlers));
}

void QueuedSink::take(const Observation &observation)
{
    ++takenCount;
    if (!worker->push(observation))
        dropped();
}

bool QueuedSink::finish()
{
    if (!finished) {
        worker->finish();
        finished = true;
        ended();
    }
    return delivered();
}

QString QueuedSink::failure() const
{
    return failureHeld.text();
}

bool QueuedSink::delivered() const
{
    return failure().isEmpty() && lost() == 0;
}

} // namespace cli
