#pragma once

// The ticks of watch's poll, one every interval from its start: when the next request may go.
// After a stall (the device late, or the program not scheduled) the poll goes on at the next
// tick that has not passed: the ticks missed are skipped, not made up with requests back to
// back. Pure: the caller owns the clock and the waits.

#include <QtGlobal>

#include <algorithm>

namespace cli {

class PollTicks
{
public:
    explicit PollTicks(qint64 intervalNs)
        : interval(std::max<qint64>(intervalNs, 1)),
          allowance(std::max(MinAllowanceNs, interval / 20))
    {
    }

    // When the next tick that has not passed by nowNs comes. A tick passed by no more than
    // the allowance (the wait's own lateness) still counts.
    qint64 nextAt(qint64 nowNs)
    {
        const qint64 passed = std::max(nowNs - allowance, earliest);
        if (passed > next * interval)
            next = (passed + interval - 1) / interval;
        return next * interval;
    }

    // Whether a request at nowNs, after the wait for nextAt, is on time for that tick; false
    // when the program was held up past it by more than the allowance: the request then
    // waits for the next tick.
    bool onTime(qint64 nowNs) const { return nowNs <= next * interval + allowance; }

    // The tick was used: the request went at sentNs. One held up after the wait (the program
    // not scheduled) keeps the next one an interval away, less the allowance.
    void taken(qint64 sentNs)
    {
        ++next;
        earliest = sentNs + interval - allowance;
    }

    // No request goes before, or at, untilNs.
    void skipThrough(qint64 untilNs) { next = std::max(next, untilNs / interval + 1); }

private:
    // A wait ends a little late even on an idle machine.
    static constexpr qint64 MinAllowanceNs = 1'000'000;

    qint64 interval;
    qint64 allowance;
    qint64 next = 0;
    qint64 earliest = 0;
};

} // namespace cli
