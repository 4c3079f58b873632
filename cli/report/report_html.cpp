#include "cli/report/report_html.h"

#include "cli/common/text.h"
#include "cli/options/options.h"
#include "plot/svg_plot.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>

namespace cli {

namespace {

constexpr std::array<const char *, ObservedStatusCount> StatusColors{
    "#2e8b57", "#c0392b", "#e67e22", "#8e44ad", "#d35400", "#7f8c8d", "#2c3e50", "#95a5a6"};

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" UTC");
}

QString decimal(double value, int decimals)
{
    return QLocale().toString(value, 'f', decimals);
}

QString whole(qint64 value)
{
    return QLocale().toString(value);
}

// The CSV keeps the parity by its name; the report says it in the technician's words.
QString parityWords(const QString &value)
{
    const auto parity = parseParity(value.toStdString());
    if (!parity || value != parityName(*parity))
        return value;
    return cli::parityWords(*parity);
}

QString row(const QString &name, const QString &value, const QString &id)
{
    return QStringLiteral("<tr id=\"%1\"><th>%2</th><td>%3</td></tr>")
        .arg(id, esc(name), esc(value));
}

const char *Style = R"(
body { font-family: sans-serif; font-size: 11pt; color: #222; margin: 1.5em; max-width: 900px; }
h1 { font-size: 18pt; margin: 0 0 .4em; }
h2 { font-size: 14pt; border-bottom: 1px solid #aaa; margin-top: 1.4em; }
h3 { font-size: 12pt; margin: 1em 0 .3em; }
table { border-collapse: collapse; }
th, td { text-align: left; padding: 2px 10px 2px 0; vertical-align: top; }
td.n { text-align: right; }
.verdict { font-size: 13pt; font-weight: bold; padding: .4em .6em; border-left: 6px solid; }
.verdict.sound { border-color: #2e8b57; background: #eef8f1; }
.verdict.unsound { border-color: #c0392b; background: #fbeeee; }
.thresholds, .note { color: #555; font-size: 10pt; }
svg.plot { max-width: 100%; height: auto; display: block; }
code { font-size: 9pt; word-break: break-all; }
@page { size: A4; margin: 15mm; }
@media print {
  body { margin: 0; max-width: none; font-size: 10pt; }
  section.address { break-before: page; page-break-before: always; }
  .plotbox { break-inside: avoid; page-break-inside: avoid; }
}
)";

struct Verdict
{
    qint64 failed = 0;
    qint64 polls = 0;
    qint64 jumps = 0;
    qint64 outages = 0;
    qint64 outageMs = 0;
    std::optional<double> p99;
    std::optional<double> intervalMs;
    bool sound() const
    {
        const bool fewFailed = double(failed) <= FailedShareLimit * double(polls);
        const bool quick = !p99 || !intervalMs || *p99 <= TurnaroundShareLimit * *intervalMs;
        return polls > 0 && fewFailed && jumps == 0 && outages == 0 && quick;
    }
};

using Lookup = std::function<QString(const QString &)>;

QString setting(const Lookup &line, const char *key)
{
    const QString v = line(QString::fromLatin1(key));
    return v.isEmpty() ? Text::tr("not recorded") : v;
}

QString lineWords(const Lookup &line)
{
    return Text::tr("%1 Bd, parity %2, %3 stop bits")
        .arg(setting(line, "baud"), parityWords(setting(line, "parity")),
             setting(line, "stop_bits"));
}

QString latencyWords(const Lookup &line)
{
    const QString latency = line(QStringLiteral("latency_ms"));
    return latency.isEmpty() ? Text::tr("not reported by the driver")
                             : Text::tr("%1 ms").arg(latency);
}

// "14 min", "2 h 5 min", "40 s": how long an outage lasted, to the second.
QString durationText(qint64 ms)
{
    const qint64 seconds = (ms + 500) / 1000;
    if (seconds < 60)
        return Text::tr("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return seconds % 60 == 0 ? Text::tr("%1 min").arg(minutes)
                                 : Text::tr("%1 min %2 s").arg(minutes).arg(seconds % 60);
    return Text::tr("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

QString outageLabel(const Outage &o)
{
    return (o.betweenRuns ? Text::tr("no polling for %1, from %2 to %3: the program was restarted")
                          : Text::tr("no polling for %1, from %2 to %3"))
        .arg(durationText(o.lengthMs()), timeText(o.fromMs), timeText(o.toMs));
}

std::vector<plot::Band> bandsOf(const std::vector<Outage> &outages)
{
    std::vector<plot::Band> bands;
    for (const Outage &o : outages)
        bands.push_back({double(o.fromMs), double(o.toMs), outageLabel(o)});
    return bands;
}

// The poll interval: watch's own (the shortest of its runs), or what the master kept to on
// the monitored bus.
std::optional<double> pollIntervalMs(const ReportData &data, const AddressReport &a)
{
    std::optional<double> given;
    for (const RunReport &run : data.runs()) {
        bool ok = false;
        const double interval = run.value(QStringLiteral("interval_ms")).toDouble(&ok);
        if (ok && interval > 0)
            given = given ? std::min(*given, interval) : interval;
    }
    if (given)
        return data.kind() == ReportKind::Watch
                   ? *given * double(std::max<std::size_t>(1, data.addresses().size()))
                   : *given;
    if (a.exchanges < 2 || a.lastMs <= a.firstMs)
        return std::nullopt;
    return double(a.lastMs - a.firstMs) / double(a.exchanges - 1);
}

QString section(const ReportData &data, const AddressReport &a, const std::vector<Outage> &outages)
{
    const std::vector<Jump> jumps = jumpsOutside(a.jumps, outages);
    QString out = QStringLiteral("<section class=\"address\" id=\"address-%1\" data-address=\"%1\" "
                                 "data-exchanges=\"%2\" data-failed=\"%3\">")
                      .arg(a.address)
                      .arg(a.exchanges)
                      .arg(a.failedReads());
    out += QStringLiteral("<h2>%1</h2>").arg(esc(Text::tr("Address %1").arg(a.address)));
    const double seconds = double(a.lastMs - a.firstMs) / 1000.0;
    if (data.kind() == ReportKind::Monitor) {
        const double rate = seconds > 0 ? double(a.exchanges) / seconds : 0;
        out += QStringLiteral("<p id=\"rate-%1\" data-rate=\"%2\">%3</p>")
                   .arg(a.address)
                   .arg(rate, 0, 'f', 2)
                   .arg(esc(Text::tr("The master polled it %1 times a second (%2 exchanges).")
                                .arg(decimal(rate, 1), whole(a.exchanges))));
    }
    const double lo = double(data.firstMs());
    const double hi = double(data.lastMs());

    // The trace.
    out += QStringLiteral("<div class=\"plotbox\"><h3>%1</h3>").arg(esc(Text::tr("Position")));
    if (a.absolute.empty()) {
        out += QStringLiteral("<p class=\"note\">%1</p>")
                   .arg(esc(Text::tr("No coordinates were read from this address.")));
    } else {
        plot::LineChart chart;
        chart.id = QStringLiteral("trace-%1").arg(a.address);
        chart.xLo = lo;
        chart.xHi = hi;
        chart.series.push_back(
            {Text::tr("absolute"), QStringLiteral("#1f5fa8"), brokenAt(a.absolute, outages)});
        chart.series.push_back(
            {Text::tr("relative"), QStringLiteral("#e08a00"), brokenAt(a.relative, outages)});
        chart.bands = bandsOf(outages);
        for (const Jump &j : jumps)
            chart.marks.push_back(
                {double(j.wallMs), double(j.to), Text::tr("jump at %1").arg(timeText(j.wallMs))});
        out += plot::lineChartSvg(chart);
    }
    out += QStringLiteral("</div>");
    if (!jumps.empty()) {
        out += QStringLiteral("<p>%1</p><table id=\"jumps-%2\" data-jumps=\"%3\"><tr><th>%4</th>"
                              "<th>%5</th><th>%6</th><th>%7</th></tr>")
                   .arg(esc(Text::tr("Jumps of more than %1 counts between two readings:")
                                .arg(whole(JumpThreshold))))
                   .arg(a.address)
                   .arg(jumps.size())
                   .arg(esc(Text::tr("time")), esc(Text::tr("from")), esc(Text::tr("to")),
                        esc(Text::tr("change")));
        constexpr std::size_t Listed = 200;
        for (std::size_t i = 0; i < std::min(Listed, jumps.size()); ++i) {
            const Jump &j = jumps[i];
            out += QStringLiteral("<tr class=\"jump\" data-time=\"%1\"><td>%2</td><td class=\"n\">"
                                  "%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td></tr>")
                       .arg(j.wallMs)
                       .arg(esc(timeText(j.wallMs)))
                       .arg(j.from)
                       .arg(j.to)
                       .arg(qint64(j.to) - qint64(j.from));
        }
        out += QStringLiteral("</table>");
        if (jumps.size() > Listed)
            out += QStringLiteral("<p class=\"note\">%1</p>")
                       .arg(esc(Text::tr("... and %1 more.").arg(jumps.size() - Listed)));
    }

    // The line's health, on the same time axis.
    plot::StripChart strip;
    strip.id = QStringLiteral("health-%1").arg(a.address);
    strip.xLo = lo;
    strip.xHi = hi;
    strip.bands = bandsOf(outages);
    for (int s = 0; s < ObservedStatusCount; ++s) {
        const auto status = ObservedStatus(s);
        if (a.counts[std::size_t(s)] == 0 && status != ObservedStatus::Ok &&
            status != ObservedStatus::NoAnswer)
            continue;
        strip.lanes.push_back({statusName(status),
                               QString::fromLatin1(StatusColors[std::size_t(s)]),
                               a.events[std::size_t(s)]});
    }
    out += QStringLiteral("<div class=\"plotbox\"><h3>%1</h3>%2</div>")
               .arg(esc(Text::tr("Line health")), plot::stripChartSvg(strip));

    // The turnaround.
    out += QStringLiteral("<div class=\"plotbox\"><h3>%1</h3>").arg(esc(Text::tr("Turnaround")));
    if (a.turnarounds.empty()) {
        out += QStringLiteral("<p class=\"note\">%1</p>")
                   .arg(esc(data.kind() == ReportKind::Watch
                                ? Text::tr("watch cannot tell the device's turnaround from the "
                                           "adapter's latency; monitor on the same line "
                                           "measures it.")
                                : Text::tr("No turnaround was measured at this address.")));
    } else {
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
        if (const auto interval = pollIntervalMs(data, a))
            h.lines.push_back(
                {*interval, 0, Text::tr("poll interval %1 ms").arg(decimal(*interval, 1))});
        out += plot::histogramSvg(h);
        out += QStringLiteral("<p id=\"turnaround-figures-%1\" data-median=\"%2\" data-p99=\"%3\" "
                              "data-max=\"%4\">%5</p>")
                   .arg(a.address)
                   .arg(median, 0, 'f', 1)
                   .arg(p99, 0, 'f', 1)
                   .arg(most, 0, 'f', 1)
                   .arg(esc(Text::tr("Median %1 ms, p99 %2 ms, maximum %3 ms.")
                                .arg(decimal(median, 1), decimal(p99, 1), decimal(most, 1))));
    }
    out += QStringLiteral("</div></section>");
    return out;
}

// A CSV continued across restarts: each run's time, rows and line, and the time without
// polling before it. A service that restarted all day long lists its first runs.
QString runsTable(const ReportData &data)
{
    const std::vector<RunReport> &runs = data.runs();
    QString out =
        QStringLiteral("<h2>%1</h2><table id=\"runs\" data-runs=\"%2\"><tr><th>%3</th>"
                       "<th>%4</th><th>%5</th><th>%6</th><th>%7</th><th>%8</th></tr>")
            .arg(esc(Text::tr("Runs")))
            .arg(runs.size())
            .arg(esc(Text::tr("start")), esc(Text::tr("end")), esc(Text::tr("exchanges")),
                 esc(Text::tr("line")), esc(Text::tr("poll interval")), esc(Text::tr("before it")));
    constexpr std::size_t Listed = 200;
    for (std::size_t r = 0; r < std::min(Listed, runs.size()); ++r) {
        const RunReport &run = runs[r];
        const Lookup line = [&run](const QString &key) { return run.value(key); };
        const QString interval = run.value(QStringLiteral("interval_ms"));
        // The outage between two runs, as ReportData::outages() takes it.
        const bool after = r > 0 && run.firstMs > runs[r - 1].lastMs;
        const QString before =
            after
                ? Text::tr("%1 without polling").arg(durationText(run.firstMs - runs[r - 1].lastMs))
                : QStringLiteral("-");
        out += QStringLiteral("<tr class=\"run\" data-first=\"%1\" data-last=\"%2\" "
                              "data-rows=\"%3\" data-baud=\"%4\"><td>%5</td><td>%6</td>"
                              "<td class=\"n\">%7</td><td>%8</td><td>%9</td>")
                   .arg(run.firstMs)
                   .arg(run.lastMs)
                   .arg(run.rows)
                   .arg(esc(run.value(QStringLiteral("baud"))), esc(timeText(run.firstMs)),
                        esc(timeText(run.lastMs)), whole(run.rows), esc(lineWords(line)),
                        esc(interval.isEmpty() ? Text::tr("not recorded")
                                               : Text::tr("%1 ms").arg(interval)));
        out += QStringLiteral("<td>%1</td></tr>").arg(esc(before));
    }
    out += QStringLiteral("</table>");
    if (runs.size() > Listed)
        out += QStringLiteral("<p class=\"note\">%1</p>")
                   .arg(esc(Text::tr("... and %1 more.").arg(runs.size() - Listed)));
    return out;
}

} // namespace

QString statusName(ObservedStatus status)
{
    return Text::tr(statusNameSource(status));
}

QByteArray reportHtml(const ReportData &data, const ReportSource &source)
{
    const std::vector<Outage> outages = data.outages();
    Verdict verdict;
    verdict.outages = qint64(outages.size());
    for (const Outage &o : outages)
        verdict.outageMs += o.lengthMs();
    std::vector<double> turnarounds;
    std::optional<double> interval;
    for (const auto &[address, a] : data.addresses()) {
        verdict.failed += a.failedReads();
        verdict.polls += a.exchanges;
        verdict.jumps += qint64(jumpsOutside(a.jumps, outages).size());
        turnarounds.insert(turnarounds.end(), a.turnarounds.begin(), a.turnarounds.end());
        if (const auto i = pollIntervalMs(data, a))
            interval = interval ? std::min(*interval, *i) : *i;
    }
    if (!turnarounds.empty())
        verdict.p99 = percentile(turnarounds, 0.99);
    verdict.intervalMs = interval;

    const bool monitor = data.kind() == ReportKind::Monitor;
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                       "<title>%2</title><style>%3</style></head><body>")
            .arg(Text::tr("en", "the report's language code"),
                 esc(Text::tr("Commissioning report")), QString::fromLatin1(Style));
    html += QStringLiteral("<h1>%1</h1>")
                .arg(esc(monitor ? Text::tr("Commissioning report: the line overheard")
                                 : Text::tr("Commissioning report: the device polled")));

    // The header: what the runs' line columns say, each change of a setting shown.
    std::vector<Lookup> lines;
    for (const RunReport &run : data.runs())
        lines.push_back([&run](const QString &key) { return run.value(key); });
    if (lines.empty())
        lines.push_back([&data](const QString &key) { return data.lineValue(key); });
    const auto across = [&](const std::function<QString(const Lookup &)> &text) {
        QStringList values;
        for (const Lookup &line : lines) {
            const QString v = text(line);
            if (values.isEmpty() || values.last() != v)
                values << v;
        }
        return values.join(QStringLiteral(" → "));
    };
    const auto value = [&](const char *key) {
        return across([key](const Lookup &line) { return setting(line, key); });
    };
    QStringList addresses;
    for (const auto &entry : data.addresses())
        addresses << QString::number(entry.first);
    html += QStringLiteral("<table id=\"header\">");
    html += row(Text::tr("Device"), value("model"), QStringLiteral("h-model"));
    html +=
        row(Text::tr("Address"), addresses.join(QStringLiteral(", ")), QStringLiteral("h-address"));
    html += row(Text::tr("Line"), across(lineWords), QStringLiteral("h-line"));
    html += row(Text::tr("Port"), value("port"), QStringLiteral("h-port"));
    html += row(Text::tr("Adapter latency"), across(latencyWords), QStringLiteral("h-latency"));
    html += row(Text::tr("Program"), across([](const Lookup &line) {
                    return QStringLiteral("zemra-cli ") + setting(line, "version");
                }),
                QStringLiteral("h-version"));
    html += row(Text::tr("Start"), data.exchanges() ? timeText(data.firstMs()) : QString(),
                QStringLiteral("h-start"));
    html += row(Text::tr("End"), data.exchanges() ? timeText(data.lastMs()) : QString(),
                QStringLiteral("h-end"));
    html += QStringLiteral("<tr id=\"h-source\"><th>%1</th><td>%2<br><code>SHA-256 %3</code></td>"
                           "</tr>")
                .arg(esc(Text::tr("Made from")),
                     esc(source.csvName.isEmpty() ? Text::tr("the run itself (no CSV file)")
                                                  : source.csvName),
                     source.csvSha256.isEmpty() ? QStringLiteral("-") : source.csvSha256);
    html += QStringLiteral("</table>");
    if (data.runs().size() > 1)
        html += runsTable(data);

    // The verdict and its limits.
    const QString jumps =
        verdict.jumps == 0 ? Text::tr("no jumps") : Text::tr("%1 jumps").arg(whole(verdict.jumps));
    QString line =
        Text::tr("%1 errors in %2 polls").arg(whole(verdict.failed), whole(verdict.polls));
    if (verdict.p99)
        line +=
            QStringLiteral("; ") + Text::tr("turnaround p99 %1 ms").arg(decimal(*verdict.p99, 1));
    line += QStringLiteral("; ") + jumps;
    if (verdict.outages > 0)
        line += QStringLiteral("; ") +
                (verdict.outages == 1
                     ? Text::tr("1 outage, %1 without polling")
                     : Text::tr("%1 outages, %2 without polling").arg(whole(verdict.outages)))
                    .arg(durationText(verdict.outageMs));
    html += QStringLiteral("<p id=\"verdict\" class=\"verdict %1\" data-sound=\"%2\" "
                           "data-failed=\"%3\" data-polls=\"%4\" data-jumps=\"%5\" "
                           "data-outages=\"%6\" data-outage-ms=\"%7\">%8: %9</p>")
                .arg(verdict.sound() ? QStringLiteral("sound") : QStringLiteral("unsound"))
                .arg(verdict.sound() ? 1 : 0)
                .arg(verdict.failed)
                .arg(verdict.polls)
                .arg(verdict.jumps)
                .arg(verdict.outages)
                .arg(verdict.outageMs)
                .arg(esc(verdict.sound() ? Text::tr("Sound") : Text::tr("Not sound")), esc(line));
    html += QStringLiteral("<p class=\"thresholds\">%1</p>")
                .arg(esc(Text::tr("Sound when: errors at most %1 % of the polls; no change of "
                                  "more than %2 counts between two readings; turnaround p99 at "
                                  "most %3 % of the poll interval; no outage (no exchange for "
                                  "%4 poll intervals and at least %5 s, or a restart of the "
                                  "program).")
                             .arg(decimal(FailedShareLimit * 100, 1), whole(JumpThreshold),
                                  decimal(TurnaroundShareLimit * 100, 0),
                                  decimal(OutageIntervals, 0), whole(OutageFloorMs / 1000))));

    // The counts.
    const auto counts = data.counts();
    html += QStringLiteral("<h2>%1</h2><table id=\"counts\">").arg(esc(Text::tr("Counts")));
    for (int s = 0; s < ObservedStatusCount; ++s) {
        html += QStringLiteral("<tr data-status=\"%1\"><th>%2</th><td class=\"n\" "
                               "data-count=\"%3\">%4</td></tr>")
                    .arg(QString::fromLatin1(statusKey(ObservedStatus(s))),
                         esc(statusName(ObservedStatus(s))))
                    .arg(counts[std::size_t(s)])
                    .arg(whole(counts[std::size_t(s)]));
    }
    html += QStringLiteral("<tr data-status=\"total\"><th>%1</th><td class=\"n\" "
                           "data-count=\"%2\">%3</td></tr>")
                .arg(esc(Text::tr("all exchanges")))
                .arg(data.exchanges())
                .arg(whole(data.exchanges()));
    html += QStringLiteral("<tr data-status=\"skipped\"><th>%1</th><td class=\"n\" "
                           "data-count=\"%2\">%3</td></tr></table>")
                .arg(esc(Text::tr("CSV lines skipped")))
                .arg(data.skipped())
                .arg(whole(data.skipped()));
    if (data.skipped() > 0) {
        html += QStringLiteral("<p class=\"note\">%1</p><ul id=\"skipped\">")
                    .arg(esc(Text::tr("Lines of the CSV that could not be read:")));
        for (const QString &reason : data.skipReasons())
            html += QStringLiteral("<li>%1</li>").arg(esc(reason));
        html += QStringLiteral("</ul>");
    }

    if (!data.csvGaps().empty()) {
        qint64 rows = 0;
        QStringList spans;
        for (const CsvGap &gap : data.csvGaps()) {
            rows += gap.rows;
            spans << Text::tr("%1 to %2: %3")
                         .arg(timeText(gap.firstMs), timeText(gap.lastMs), whole(gap.rows));
        }
        html += QStringLiteral("<p class=\"note\" id=\"csv-gaps\" data-gaps=\"%1\" "
                               "data-rows=\"%2\">%3</p>")
                    .arg(data.csvGaps().size())
                    .arg(rows)
                    .arg(esc(Text::tr("Rows not written to the CSV while its disk had no room "
                                      "(they are counted above): %1.")
                                 .arg(spans.join(QStringLiteral("; ")))));
    }
    if (data.exchanges() == 0)
        html += QStringLiteral("<p class=\"note\">%1</p>")
                    .arg(esc(Text::tr("The run has no exchanges: nothing to draw.")));
    for (const auto &entry : data.addresses())
        html += section(data, entry.second, outages);
    html += QStringLiteral("</body></html>\n");
    return html.toUtf8();
}

} // namespace cli
