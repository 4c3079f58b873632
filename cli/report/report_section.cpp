// One address's section of the report: how often it was polled, its trace with the jumps
// marked and listed, the line's health on the same time axis, and the turnaround.

#include "cli/report/report_parts.h"

#include "cli/common/text.h"
#include "cli/report/report_html.h"
#include "plot/svg_plot.h"

#include <algorithm>

namespace cli {

namespace {

// Indexed by the numeric value of ObservedStatus, so the order here must follow that enum. If
// ObservedStatusCount grew, the added entries would be null pointers without a compile error; a
// new status needs its colour added here too.
constexpr std::array<const char *, ObservedStatusCount> StatusColors{
    "#2e8b57", "#c0392b", "#e67e22", "#8e44ad", "#d35400", "#7f8c8d", "#2c3e50", "#95a5a6"};

// The three values go in through one arg() call, which fills all places in one pass, so text
// already inserted is not searched for further place markers.
QString outageLabel(const Outage &o)
{
    return (o.betweenRuns ? Text::tr("no polling for %1, from %2 to %3: the program was restarted")
                          : Text::tr("no polling for %1, from %2 to %3"))
        .arg(durationText(o.lengthMs()), timeText(o.fromMs), timeText(o.toMs));
}

// Both the trace and the health strip take their bands from here, so an outage has the same edges
// and label in each. Milliseconds since 1970 are far below 2^53, so the conversion to double loses
// nothing.
std::vector<plot::Band> bandsOf(const std::vector<Outage> &outages)
{
    std::vector<plot::Band> bands;
    for (const Outage &o : outages)
        bands.push_back({double(o.fromMs), double(o.toMs), outageLabel(o)});
    return bands;
}

// The section's opening and title; for monitor also how often the master polled it.
QString sectionHead(const ReportData &data, const AddressReport &a)
{
    // The one address argument fills both places marked %1. The counts are written without the
    // locale's digit grouping, as the data-* attributes need.
    QString out = QStringLiteral("<section class=\"address\" id=\"address-%1\" data-address=\"%1\" "
                                 "data-exchanges=\"%2\" data-failed=\"%3\">")
                      .arg(a.address)
                      .arg(a.exchanges)
                      .arg(a.failedReads());
    out += QStringLiteral("<h2>%1</h2>").arg(esc(Text::tr("Address %1").arg(a.address)));
    if (data.kind() == ReportKind::Monitor) {
        // The span runs from this address's first exchange to its last, not over the whole run. A
        // single exchange has a span of 0, and the rate is then set to 0 instead of dividing by
        // it. 601 exchanges in 60 s give data-rate 10.02 and 10.0 in the sentence.
        const double seconds = double(a.lastMs - a.firstMs) / 1000.0;
        const double rate = seconds > 0 ? double(a.exchanges) / seconds : 0;
        out += QStringLiteral("<p id=\"rate-%1\" data-rate=\"%2\">%3</p>")
                   .arg(a.address)
                   .arg(rate, 0, 'f', 2)
                   .arg(esc(Text::tr("The master polled it %1 times a second (%2 exchanges).")
                                .arg(decimal(rate, 1), whole(a.exchanges))));
    }
    return out;
}

// The absolute and relative coordinates over the run, broken at each outage, jumps marked.
QString tracePlot(const ReportData &data, const AddressReport &a,
                  const std::vector<Outage> &outages, const std::vector<Jump> &jumps)
{
    QString out =
        QStringLiteral("<div class=\"plotbox\"><h3>%1</h3>").arg(esc(Text::tr("Position")));
    if (a.absolute.empty()) {
        out += note(Text::tr("No coordinates were read from this address."));
    } else {
        plot::LineChart chart;
        chart.id = QStringLiteral("trace-%1").arg(a.address);
        // The axis covers the whole run, not just this address's readings. healthStrip() sets the
        // same limits, so the plots of one address, and those of different addresses, can be
        // compared by position.
        chart.xLo = double(data.firstMs());
        chart.xHi = double(data.lastMs());
        chart.series.push_back(
            {Text::tr("absolute"), QStringLiteral("#1f5fa8"), brokenAt(a.absolute, outages)});
        chart.series.push_back(
            {Text::tr("relative"), QStringLiteral("#e08a00"), brokenAt(a.relative, outages)});
        chart.bands = bandsOf(outages);
        // The mark sits at the value after the jump. Jumps are of the absolute coordinate, so it
        // belongs to the first series, not the relative one.
        for (const Jump &j : jumps)
            chart.marks.push_back(
                {double(j.wallMs), double(j.to), Text::tr("jump at %1").arg(timeText(j.wallMs))});
        out += plot::lineChartSvg(chart);
    }
    return out + QStringLiteral("</div>");
}

// The jumps below the trace, the first ListedRows; nothing when there are none.
QString jumpsTable(const AddressReport &a, const std::vector<Jump> &jumps)
{
    if (jumps.empty())
        return {};
    // data-jumps holds the full number even when the table is cut: with 250 jumps it says 250, 200
    // rows follow, and moreRows() reports the other 50.
    QString out = QStringLiteral("<p>%1</p><table id=\"jumps-%2\" data-jumps=\"%3\"><tr><th>%4</th>"
                                 "<th>%5</th><th>%6</th><th>%7</th></tr>")
                      .arg(esc(Text::tr("Jumps of more than %1 counts between two readings:")
                                   .arg(whole(JumpThreshold))))
                      .arg(a.address)
                      .arg(jumps.size())
                      .arg(esc(Text::tr("time")), esc(Text::tr("from")), esc(Text::tr("to")),
                           esc(Text::tr("change")));
    for (std::size_t i = 0; i < std::min(ListedRows, jumps.size()); ++i) {
        const Jump &j = jumps[i];
        // The change is computed in 64 bits because two 32-bit coordinates can lie further apart
        // than 32 bits hold: from -2000000000 to 2000000000 is 4000000000.
        out += QStringLiteral("<tr class=\"jump\" data-time=\"%1\"><td>%2</td><td class=\"n\">"
                              "%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td></tr>")
                   .arg(j.wallMs)
                   .arg(esc(timeText(j.wallMs)))
                   .arg(j.from)
                   .arg(j.to)
                   .arg(qint64(j.to) - qint64(j.from));
    }
    return out + QStringLiteral("</table>") + moreRows(jumps.size());
}

// When each status came, a lane each, on the trace's time axis; ok and no answer always.
QString healthStrip(const ReportData &data, const AddressReport &a,
                    const std::vector<Outage> &outages)
{
    plot::StripChart strip;
    strip.id = QStringLiteral("health-%1").arg(a.address);
    strip.xLo = double(data.firstMs());
    strip.xHi = double(data.lastMs());
    strip.bands = bandsOf(outages);
    for (int s = 0; s < ObservedStatusCount; ++s) {
        const auto status = ObservedStatus(s);
        // A status that never came gets no lane, except the two that are always shown, so an empty
        // lane there says that none came.
        if (a.counts[std::size_t(s)] == 0 && status != ObservedStatus::Ok &&
            status != ObservedStatus::NoAnswer)
            continue;
        // The colour is looked up by status, not by lane number, so a status keeps its colour when
        // lanes before it are left out.
        strip.lanes.push_back({statusName(status),
                               QString::fromLatin1(StatusColors[std::size_t(s)]),
                               a.events[std::size_t(s)]});
    }
    return QStringLiteral("<div class=\"plotbox\"><h3>%1</h3>%2</div>")
        .arg(esc(Text::tr("Line health")), plot::stripChartSvg(strip));
}

// The turnarounds measured, as a histogram with its median, p99, maximum and the interval.
QString turnaroundHistogram(const ReportData &data, const AddressReport &a)
{
    // Needs at least one turnaround, because the maximum below is read through an iterator that
    // would be the end of an empty vector; turnaroundPlot() checks this before calling.
    // percentile() takes its values by copy, so the address's own list is left as it is.
    const double median = percentile(a.turnarounds, 0.5);
    const double p99 = percentile(a.turnarounds, 0.99);
    const double most = *std::max_element(a.turnarounds.begin(), a.turnarounds.end());
    plot::Histogram h;
    h.id = QStringLiteral("turnaround-%1").arg(a.address);
    h.values = a.turnarounds;
    h.xTitle = Text::tr("ms");
    h.lines.push_back({median, 0, Text::tr("median %1 ms").arg(decimal(median, 1))});
    h.lines.push_back({p99, 0, Text::tr("p99 %1 ms").arg(decimal(p99, 1))});
    h.lines.push_back({most, 0, Text::tr("max %1 ms").arg(decimal(most, 1))});
    // The interval is drawn beside the measured values so that the room left within one poll can
    // be seen. It is left out when pollIntervalMs() has none to give.
    if (const auto interval = pollIntervalMs(data, a))
        h.lines.push_back(
            {*interval, 0, Text::tr("poll interval %1 ms").arg(decimal(*interval, 1))});
    return plot::histogramSvg(h) +
           QStringLiteral("<p id=\"turnaround-figures-%1\" data-median=\"%2\" data-p99=\"%3\" "
                          "data-max=\"%4\">%5</p>")
               .arg(a.address)
               .arg(median, 0, 'f', 1)
               .arg(p99, 0, 'f', 1)
               .arg(most, 0, 'f', 1)
               .arg(esc(Text::tr("Median %1 ms, p99 %2 ms, maximum %3 ms.")
                            .arg(decimal(median, 1), decimal(p99, 1), decimal(most, 1))));
}

// Measured values come first, whatever the kind of report. Only when there are none does the kind
// decide which note explains the gap.
QString turnaroundPlot(const ReportData &data, const AddressReport &a)
{
    QString out =
        QStringLiteral("<div class=\"plotbox\"><h3>%1</h3>").arg(esc(Text::tr("Turnaround")));
    if (!a.turnarounds.empty())
        out += turnaroundHistogram(data, a);
    else if (data.kind() == ReportKind::Watch)
        out += note(Text::tr("watch cannot tell the device's turnaround from the adapter's "
                             "latency; monitor on the same line measures it."));
    else
        out += note(Text::tr("No turnaround was measured at this address."));
    return out + QStringLiteral("</div>");
}

} // namespace

std::optional<double> pollIntervalMs(const ReportData &data, const AddressReport &a)
{
    std::optional<double> given;
    for (const RunReport &run : data.runs()) {
        bool ok = false;
        // A run without this key, or with text that is no number, leaves ok false and is passed
        // over, as is an interval of 0 or less.
        const double interval = run.value(QStringLiteral("interval_ms")).toDouble(&ok);
        if (ok && interval > 0)
            given = given ? std::min(*given, interval) : interval;
    }
    // For watch the interval is multiplied by the number of addresses to get the time between two
    // polls of the same one: 100 ms with 3 addresses is 300 ms for each. The lower bound of 1
    // keeps the result above 0 when no address was recorded.
    if (given)
        return data.kind() == ReportKind::Watch
                   ? *given * double(std::max<std::size_t>(1, data.addresses().size()))
                   : *given;
    // Without a given interval it is the average spacing of the exchanges. It takes two of them
    // and a positive span; otherwise there is no interval, and callers must handle that.
    if (a.exchanges < 2 || a.lastMs <= a.firstMs)
        return std::nullopt;
    // n exchanges enclose n - 1 intervals: 11 exchanges over 1000 ms are 100 ms apart.
    return double(a.lastMs - a.firstMs) / double(a.exchanges - 1);
}

QString addressSection(const ReportData &data, const AddressReport &a,
                       const std::vector<Outage> &outages)
{
    // Filtered once and handed to both the plot and the table, so the marks and the rows show the
    // same jumps. The section tag that sectionHead() opens is closed at the end of this
    // expression.
    const std::vector<Jump> jumps = jumpsOutside(a.jumps, outages);
    return sectionHead(data, a) + tracePlot(data, a, outages, jumps) + jumpsTable(a, jumps) +
           healthStrip(data, a, outages) + turnaroundPlot(data, a) + QStringLiteral("</section>");
}

} // namespace cli
