/*
 * Fans each observation out to the sinks in the order they were added, then ends them and gathers
 * their notes and failures. The set owns its sinks, and its own count is the total that the
 * failure lines quote.
 */
#include "cli/observe/sink_set.h"

#include "cli/common/text.h"

namespace cli {

void SinkSet::add(std::unique_ptr<ObservationSink> sink)
{
    sinks.push_back(std::move(sink));
}

void SinkSet::take(const Observation &observation)
{
    ++taken;
    for (const auto &sink : sinks)
        sink->take(observation);
}

bool SinkSet::finish()
{
    bool delivered = true;
    // finish() stands left of && so that it runs even after an earlier sink failed; swapped, the
    // short circuit would skip it.
    for (const auto &sink : sinks)
        delivered = sink->finish() && delivered;
    return delivered;
}

QStringList SinkSet::failures() const
{
    QStringList lines;
    for (const auto &sink : sinks) {
        const QString failure = sink->failure();
        if (failure.isEmpty() && sink->lost() == 0)
            continue;
        lines << (sink->lost() > 0
                      ? Text::tr("%1; %2 of %3 observations not written")
                            .arg(failure, QString::number(sink->lost()), QString::number(taken))
                      : failure);
    }
    return lines;
}

QStringList SinkSet::summary() const
{
    QStringList lines;
    for (const auto &sink : sinks)
        lines << sink->notes();
    return lines + failures();
}

} // namespace cli
