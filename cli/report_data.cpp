/*
 * Sorts a stream of observations into one AddressReport per address and answers sums over them.
 * add() updates the run's totals and the address's counts, event times, turnarounds, traces and
 * jumps in one pass, so nothing has to be recomputed when the report is drawn. setLine() and
 * skip() keep what a CSV carries beside the observations, and percentile() works on any list of
 * values.
 */
#include "report_data.h"

#include <algorithm>
#include <cmath>

namespace cli {

qint64 AddressReport::failedReads() const
{
    qint64 failed = 0;
    for (int s = 0; s < ObservedStatusCount; ++s) {
        if (isFailedRead(ObservedStatus(s)))
            failed += counts[std::size_t(s)];
    }
    return failed;
}

ReportData::ReportData(ReportKind kind) : reportKind(kind) {}

void ReportData::add(const Observation &o)
{
    // The first observation sets the start; otherwise min() would keep the initial 0.
    if (total == 0)
        first = o.wallMs;
    first = std::min(first, o.wallMs);
    last = std::max(last, o.wallMs);
    ++total;

    AddressReport &a = byAddress[o.address];
    if (a.exchanges == 0) {
        a.address = o.address;
        a.firstMs = o.wallMs;
    }
    a.model = o.model;
    a.lastMs = std::max(a.lastMs, o.wallMs);
    ++a.exchanges;
    ++a.counts[std::size_t(o.status)];
    const auto t = double(o.wallMs);
    a.events[std::size_t(o.status)].push_back(t);
    // To the tenth of a millisecond the CSV keeps, so that the report of a run and the one
    // made later from its CSV draw the same histogram.
    if (o.turnaroundMs)
        a.turnarounds.push_back(std::round(*o.turnaroundMs * 10) / 10);

    if (o.coordinates) {
        const qint32 absolute = (*o.coordinates)[0];
        // The difference is taken in 64 bits, since two 32-bit readings can lie further apart than
        // 32 bits hold. A change of exactly 10000 is no jump, 10001 is. lastAbsolute outlives
        // failed reads, so a jump across a silence is found too.
        if (a.lastAbsolute && std::abs(qint64(absolute) - qint64(*a.lastAbsolute)) > JumpThreshold)
            a.jumps.push_back({o.wallMs, *a.lastAbsolute, absolute});
        a.lastAbsolute = absolute;
        a.absolute.push_back({t, double(absolute)});
        a.relative.push_back({t, double((*o.coordinates)[1])});
    } else if (isFailedRead(o.status)) {
        // The device was silent here: the trace breaks instead of joining across. Any
        // failed read counts, as a CSV row of watch does not say what was asked.
        if (!a.absolute.empty() && !plot::isGap(a.absolute.back())) {
            // One gap stands for a whole run of failures, and none is put before the first
            // reading. Both traces get it, so they stay equal in length.
            a.absolute.push_back({t, plot::Gap});
            a.relative.push_back({t, plot::Gap});
        }
    }
}

void ReportData::setLine(const QString &lineText)
{
    // A later line text replaces the earlier one entirely. Each pair is split at its first equals
    // sign, so a value may contain another; a pair without a key is dropped.
    lineValues.clear();
    for (const QString &pair : lineText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0)
            lineValues.emplace_back(pair.left(equals), pair.mid(equals + 1));
    }
}

QString ReportData::lineValue(const QString &key) const
{
    for (const auto &[k, v] : lineValues) {
        if (k == key)
            return v;
    }
    return {};
}

void ReportData::skip(qint64 lineNumber, const QString &why)
{
    ++skippedRows;
    // Only the first ten reasons are kept, while skippedRows goes on counting.
    if (reasons.size() < 10)
        reasons << QStringLiteral("%1: %2").arg(lineNumber).arg(why);
}

std::array<qint64, ObservedStatusCount> ReportData::counts() const
{
    std::array<qint64, ObservedStatusCount> sum{};
    for (const auto &entry : byAddress) {
        for (std::size_t s = 0; s < sum.size(); ++s)
            sum[s] += entry.second.counts[s];
    }
    return sum;
}

// Takes a copy because nth_element() reorders it; the caller's list keeps its order.
double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    // For q = 0.5 and 5 values the rank is ceil(2.5) = 3 and the index 2, the middle one. The
    // bounds on the index cover q = 0 and rounding at the top.
    const auto rank = std::size_t(std::ceil(q * double(values.size())));
    const std::size_t index = std::min(values.size() - 1, rank == 0 ? 0 : rank - 1);
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end());
    return values[index];
}

} // namespace cli
