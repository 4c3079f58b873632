/*
 * Sorts observations into series for each address and timing for each run, and works out the
 * outages from them on request. add() takes the rows in the order they came; a call of setLine()
 * before it makes the next row open a new run. Outages are judged late, because a run's pace is
 * settled once its gaps are in. The helpers at the end use those outages to drop the jumps and
 * break the traces that span one.
 */
#include "cli/report/report_data.h"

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

namespace {

std::vector<std::pair<QString, QString>> lineValuesOf(const QString &lineText)
{
    std::vector<std::pair<QString, QString>> values;
    for (const QString &pair : lineText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        // indexOf gives -1 for a word without the sign and 0 for one with no key; both are
        // dropped. "port=a=b" splits at the first sign, into port and a=b.
        if (equals > 0)
            values.emplace_back(pair.left(equals), pair.mid(equals + 1));
    }
    return values;
}

QString valueIn(const std::vector<std::pair<QString, QString>> &line, const QString &key)
{
    for (const auto &[k, v] : line) {
        if (k == key)
            return v;
    }
    return {};
}

} // namespace

QString RunReport::value(const QString &key) const
{
    return valueIn(line, key);
}

double RunReport::paceMs() const
{
    bool ok = false;
    const double given = value(QStringLiteral("interval_ms")).toDouble(&ok);
    if (ok && given > 0)
        return given; // watch sends one request an interval, whatever the addresses
    if (gaps.empty())
        return 0;
    // A copy, as nth_element reorders what it works on and the run's gaps stay in row order. An
    // even number takes the upper middle: 100, 200, 300, 400 give 300.
    std::vector<float> sorted = gaps;
    const auto middle = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    return double(*middle);
}

ReportData::ReportData(ReportKind kind) : reportKind(kind) {}

void ReportData::add(const Observation &o)
{
    if (total == 0)
        first = o.wallMs;
    first = std::min(first, o.wallMs);
    last = std::max(last, o.wallMs);
    ++total;

    if (runList.empty() || nextLine) {
        RunReport run;
        run.line = nextLine.value_or(std::vector<std::pair<QString, QString>>());
        run.firstMs = o.wallMs;
        runList.push_back(std::move(run));
        nextLine.reset();
    } else {
        RunReport &run = runList.back();
        // A clock set back gives no negative gap.
        const qint64 gap = std::max<qint64>(0, o.wallMs - run.lastMs);
        run.gaps.push_back(float(gap));
        // The run's pace is not settled yet, so gaps from the floor up are kept as candidates. The
        // limit in outages() is at least the floor, so leaving out shorter ones loses nothing.
        if (gap >= OutageFloorMs)
            run.longGaps.emplace_back(run.lastMs, o.wallMs);
    }
    RunReport &run = runList.back();
    // The time of the latest row, not the largest: after a clock set back, the next gap counts
    // from the new time.
    run.lastMs = o.wallMs;
    ++run.rows;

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
        // Widened first, as the difference of two 32-bit readings can overflow 32 bits. A change
        // of exactly 10000 is no jump. lastAbsolute outlives failed reads, so the readings on
        // either side of them are compared.
        if (a.lastAbsolute && std::abs(qint64(absolute) - qint64(*a.lastAbsolute)) > JumpThreshold)
            a.jumps.push_back({a.lastAbsoluteMs, o.wallMs, *a.lastAbsolute, absolute});
        a.lastAbsolute = absolute;
        a.lastAbsoluteMs = o.wallMs;
        a.absolute.push_back({t, double(absolute)});
        a.relative.push_back({t, double((*o.coordinates)[1])});
    } else if (isFailedRead(o.status)) {
        // The device was silent here: the trace breaks instead of joining across. Any
        // failed read counts, as a CSV row of watch does not say what was asked.
        if (!a.absolute.empty() && !plot::isGap(a.absolute.back())) {
            // One gap stands for a series of failures, as the next failure finds it at the back.
            // The relative trace grows in step, so testing the absolute one serves both.
            a.absolute.push_back({t, plot::Gap});
            a.relative.push_back({t, plot::Gap});
        }
    }
}

void ReportData::setLine(const QString &lineText)
{
    nextLine = lineValuesOf(lineText);
}

QString ReportData::lineValue(const QString &key) const
{
    if (!runList.empty())
        return runList.front().value(key);
    // No row yet: the run about to begin.
    return nextLine ? valueIn(*nextLine, key) : QString();
}

std::vector<Outage> ReportData::outages() const
{
    std::vector<Outage> found;
    for (std::size_t r = 0; r < runList.size(); ++r) {
        const RunReport &run = runList[r];
        // Between runs a pause of any length counts, without the floor; a run that starts at or
        // before the previous one's last row gives none.
        if (r > 0 && run.firstMs > runList[r - 1].lastMs)
            found.push_back({runList[r - 1].lastMs, run.firstMs, true});
        // At a pace of 500 ms the limit is 2500 ms; at 100 ms five intervals make 500 ms and the
        // floor of 1000 ms holds.
        const double limit = std::max(double(OutageFloorMs), OutageIntervals * run.paceMs());
        for (const auto &[from, to] : run.longGaps) {
            if (double(to - from) > limit)
                found.push_back({from, to, false});
        }
    }
    // A clock set back can leave the runs out of time order, and jumpsOutside() and brokenAt()
    // need the outages sorted by their start.
    std::stable_sort(found.begin(), found.end(),
                     [](const Outage &a, const Outage &b) { return a.fromMs < b.fromMs; });
    return found;
}

void ReportData::skip(qint64 lineNumber, const QString &why)
{
    ++skippedRows;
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

namespace {

// Whether an outage lies within [from, to]. The outages are sorted and apart, so the first
// that begins at from or later is the one that can end soonest.
bool outageWithin(qint64 from, qint64 to, const std::vector<Outage> &outages)
{
    const auto first =
        std::lower_bound(outages.begin(), outages.end(), from,
                         [](const Outage &o, qint64 time) { return o.fromMs < time; });
    return first != outages.end() && first->toMs <= to;
}

} // namespace

std::vector<Jump> jumpsOutside(const std::vector<Jump> &jumps, const std::vector<Outage> &outages)
{
    std::vector<Jump> kept;
    for (const Jump &j : jumps) {
        if (!outageWithin(j.fromMs, j.wallMs, outages))
            kept.push_back(j);
    }
    return kept;
}

std::vector<plot::Point> brokenAt(const std::vector<plot::Point> &points,
                                  const std::vector<Outage> &outages)
{
    if (outages.empty())
        return points;
    std::vector<plot::Point> out;
    out.reserve(points.size() + outages.size());
    std::size_t next = 0; // the first outage not yet behind the points
    for (const plot::Point &p : points) {
        bool across = false;
        while (next < outages.size() && p.x >= double(outages[next].toMs)) {
            across = across || (!out.empty() && out.back().x <= double(outages[next].fromMs));
            ++next;
        }
        // Several outages between the same two points leave one gap, at the start of the last one
        // passed. across is set just before next advances, so next - 1 is a valid index.
        if (across && !plot::isGap(out.back()))
            out.push_back({double(outages[next - 1].fromMs), plot::Gap});
        out.push_back(p);
    }
    return out;
}

double percentile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    // Nearest rank counts from 1: q 0.99 of 10 values gives 9.9, rank 10, index 9. Rank 0, from q
    // 0, takes the smallest value.
    const auto rank = std::size_t(std::ceil(q * double(values.size())));
    const std::size_t index = std::min(values.size() - 1, rank == 0 ? 0 : rank - 1);
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end());
    return values[index];
}

} // namespace cli
