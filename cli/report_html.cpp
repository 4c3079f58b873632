/*
 * Turns the collected data of a watch or monitor run into one HTML page and writes it to disk.
 * reportHtml goes over the addresses twice: first to pool failures, polls, jumps, turnarounds and
 * the poll interval into a Verdict, then, once header, verdict and counts are written, to append
 * one section() per address with its plots. All plots share the run's time range. Many figures
 * stand twice, as localized text for the reader and as plain numbers in data- attributes.
 * writeReport takes the finished bytes and replaces the file at the path only after a complete
 * write.
 */
#include "report_html.h"

#include "text.h"

#include "plot/svg_plot.h"

#include <QDateTime>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

// Indexed by the numeric value of ObservedStatus, so the order must follow the enum. Too many
// colours do not compile, but too few do: the remaining entries are then null pointers.
constexpr std::array<const char *, ObservedStatusCount> StatusColors{
    "#2e8b57", "#c0392b", "#e67e22", "#8e44ad", "#d35400", "#7f8c8d", "#2c3e50", "#95a5a6"};

// Escapes <, >, & and the double quote but not the apostrophe, so the result fits element content
// or an attribute in double quotes, not one in single quotes.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Always UTC and spelled out as such, so the text does not depend on the time zone of the machine
// that makes the report: 0 gives "1970-01-01 00:00:00.000 UTC".
QString timeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" UTC");
}

// Follows the default locale, decimal sign and digit grouping included, so it is for visible text
// only. The data- attributes get their numbers through QString::arg, which ignores the locale for
// plain %1 markers.
QString decimal(double value, int decimals)
{
    return QLocale().toString(value, 'f', decimals);
}

QString whole(qint64 value)
{
    return QLocale().toString(value);
}

// The CSV keeps the parity in English; the report says it in the technician's words.
QString parityWords(const QString &value)
{
    // A value other than these three comes back unchanged, which also lets the "not recorded" text
    // from reportHtml's value() through.
    if (value == QLatin1String("none"))
        return Text::tr("none", "parity");
    if (value == QLatin1String("even"))
        return Text::tr("even", "parity");
    if (value == QLatin1String("odd"))
        return Text::tr("odd", "parity");
    return value;
}

// Name and value are escaped here, so callers pass them raw; escaping them beforehand would show
// entities on the page. The id goes in as it is and must already be valid in an attribute. The
// three-argument arg() fills all markers in one pass, so a "%1" inside a value stays text.
QString row(const QString &name, const QString &value, const QString &id)
{
    return QStringLiteral("<tr id=\"%1\"><th>%2</th><td>%3</td></tr>")
        .arg(id, esc(name), esc(value));
}

// The class names here must match those written by section() and reportHtml: a renamed class loses
// its look without any error. In print each address starts a new page and a plot box is kept
// whole. The text is read as Latin-1, so other characters would come out wrong.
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

// Totals over all addresses. reportHtml fills every field before it asks sound(); an empty
// optional means the figure could not be had, not that it is zero.
struct Verdict
{
    qint64 failed = 0;
    qint64 polls = 0;
    qint64 jumps = 0;
    std::optional<double> p99;
    std::optional<double> intervalMs;
    bool sound() const
    {
        // The limit is multiplied by the polls instead of dividing by them, so zero polls cause no
        // division. That case passes here, as 0 <= 0, and is turned down by the polls > 0 test
        // below.
        const bool fewFailed = double(failed) <= FailedShareLimit * double(polls);
        // Without a turnaround or a poll interval there is nothing to compare, and the condition
        // counts as met. The order matters: both optionals are read only after they are known to
        // hold a value.
        const bool quick = !p99 || !intervalMs || *p99 <= TurnaroundShareLimit * *intervalMs;
        return polls > 0 && fewFailed && jumps == 0 && quick;
    }
};

// The poll interval: watch's own, or what the master kept to on the monitored bus.
std::optional<double> pollIntervalMs(const ReportData &data, const AddressReport &a)
{
    bool ok = false;
    // A missing or non-numeric entry leaves ok false, and the interval is then worked out from the
    // exchanges. For watch the given interval is multiplied by the number of addresses: 100 ms
    // with 3 addresses makes 300 ms between two polls of the same one. The max() keeps the factor
    // at 1 or more.
    const double given = data.lineValue(QStringLiteral("interval_ms")).toDouble(&ok);
    if (ok && given > 0)
        return data.kind() == ReportKind::Watch
                   ? given * double(std::max<std::size_t>(1, data.addresses().size()))
                   : given;
    // One exchange has no spacing, and a span of zero or less would give an interval that makes no
    // sense as a limit.
    if (a.exchanges < 2 || a.lastMs <= a.firstMs)
        return std::nullopt;
    // The mean spacing counts the gaps, not the exchanges: 11 exchanges over 10 000 ms have 10
    // gaps, so 1000 ms.
    return double(a.lastMs - a.firstMs) / double(a.exchanges - 1);
}

// Builds the fragment for one address, from the opening to the closing section tag. Every id
// inside ends in the address, which keeps ids distinct when reportHtml joins several sections into
// one page.
QString section(const ReportData &data, const AddressReport &a)
{
    // Each chained arg() fills every occurrence of the lowest marker left, so the address goes
    // into both %1 places at once and the next call fills %2.
    QString out = QStringLiteral("<section class=\"address\" id=\"address-%1\" data-address=\"%1\" "
                                 "data-exchanges=\"%2\" data-failed=\"%3\">")
                      .arg(a.address)
                      .arg(a.exchanges)
                      .arg(a.failedReads());
    out += QStringLiteral("<h2>%1</h2>").arg(esc(Text::tr("Address %1").arg(a.address)));
    const double seconds = double(a.lastMs - a.firstMs) / 1000.0;
    if (data.kind() == ReportKind::Monitor) {
        // A span of zero gives the rate 0 instead of a division by zero. 50 exchanges in 20 s give
        // data-rate 2.50, while the sentence shows one decimal.
        const double rate = seconds > 0 ? double(a.exchanges) / seconds : 0;
        out += QStringLiteral("<p id=\"rate-%1\" data-rate=\"%2\">%3</p>")
                   .arg(a.address)
                   .arg(rate, 0, 'f', 2)
                   .arg(esc(Text::tr("The master polled it %1 times a second (%2 exchanges).")
                                .arg(decimal(rate, 1), whole(a.exchanges))));
    }
    // The range of the whole run, not of this address, so the trace and the health strip line up
    // with each other and with those of the other addresses. A double holds millisecond timestamps
    // of this size exactly.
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
        chart.series.push_back({Text::tr("absolute"), QStringLiteral("#1f5fa8"), a.absolute});
        chart.series.push_back({Text::tr("relative"), QStringLiteral("#e08a00"), a.relative});
        // Each mark sits at the position after the jump, at the time the jump is recorded with.
        for (const Jump &j : a.jumps)
            chart.marks.push_back(
                {double(j.wallMs), double(j.to), Text::tr("jump at %1").arg(timeText(j.wallMs))});
        out += plot::lineChartSvg(chart);
    }
    out += QStringLiteral("</div>");
    if (!a.jumps.empty()) {
        out += QStringLiteral("<p>%1</p><table id=\"jumps-%2\" data-jumps=\"%3\"><tr><th>%4</th>"
                              "<th>%5</th><th>%6</th><th>%7</th></tr>")
                   .arg(esc(Text::tr("Jumps of more than %1 counts between two readings:")
                                .arg(whole(JumpThreshold))))
                   .arg(a.address)
                   .arg(a.jumps.size())
                   .arg(esc(Text::tr("time")), esc(Text::tr("from")), esc(Text::tr("to")),
                        esc(Text::tr("change")));
        // Caps the table rows only: data-jumps and the marks in the trace still cover all of them.
        // With 250 jumps the table lists the first 200 and the note says 50 more.
        constexpr std::size_t Listed = 200;
        for (std::size_t i = 0; i < std::min(Listed, a.jumps.size()); ++i) {
            const Jump &j = a.jumps[i];
            // Both positions are widened to 64 bits before the subtraction, so a jump between far
            // ends of a 32-bit range does not overflow. The sign tells the direction: from 500 to
            // 200 shows -300.
            out += QStringLiteral("<tr class=\"jump\" data-time=\"%1\"><td>%2</td><td class=\"n\">"
                                  "%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td></tr>")
                       .arg(j.wallMs)
                       .arg(esc(timeText(j.wallMs)))
                       .arg(j.from)
                       .arg(j.to)
                       .arg(qint64(j.to) - qint64(j.from));
        }
        out += QStringLiteral("</table>");
        if (a.jumps.size() > Listed)
            out += QStringLiteral("<p class=\"note\">%1</p>")
                       .arg(esc(Text::tr("... and %1 more.").arg(a.jumps.size() - Listed)));
    }

    // The line's health, on the same time axis.
    plot::StripChart strip;
    strip.id = QStringLiteral("health-%1").arg(a.address);
    strip.xLo = lo;
    strip.xHi = hi;
    for (int s = 0; s < ObservedStatusCount; ++s) {
        const auto status = ObservedStatus(s);
        // Ok and NoAnswer keep their lanes even with a count of zero, so these two can be compared
        // between addresses; any other status gets a lane only if it occurred.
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
    // This branch also guards the other one: max_element on an empty list returns end(), which
    // must not be dereferenced.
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
        // Searched for rather than taken from the end, so the turnarounds need not be sorted.
        const double most = *std::max_element(a.turnarounds.begin(), a.turnarounds.end());
        plot::Histogram h;
        h.id = QStringLiteral("turnaround-%1").arg(a.address);
        h.values = a.turnarounds;
        h.xTitle = Text::tr("ms");
        h.lines.push_back({median, 0, Text::tr("median %1 ms").arg(decimal(median, 1))});
        h.lines.push_back({p99, 0, Text::tr("p99 %1 ms").arg(decimal(p99, 1))});
        h.lines.push_back({most, 0, Text::tr("max %1 ms").arg(decimal(most, 1))});
        // Shows the turnarounds against this address's own interval. The verdict is stricter with
        // several addresses, as it uses the smallest interval among them.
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

} // namespace

// Translates at each call rather than keeping the text, so the name follows the translation in
// force. Plots and the counts table both take their wording from here.
QString statusName(ObservedStatus status)
{
    return Text::tr(statusNameSource(status));
}

QByteArray reportHtml(const ReportData &data, const ReportSource &source)
{
    Verdict verdict;
    std::vector<double> turnarounds;
    std::optional<double> interval;
    // First pass: only sums and pools. The verdict comes before the address sections on the page,
    // so its figures must be complete before any section is built.
    for (const auto &[address, a] : data.addresses()) {
        verdict.failed += a.failedReads();
        verdict.polls += a.exchanges;
        verdict.jumps += qint64(a.jumps.size());
        // The samples are pooled, so the p99 is that of all turnarounds together, not the worst
        // p99 of a single address. An address with many samples weighs more.
        turnarounds.insert(turnarounds.end(), a.turnarounds.begin(), a.turnarounds.end());
        // Keeps the smallest interval, which gives the tightest limit: addresses at 300 ms and 500
        // ms are judged by 300. Addresses without a known interval are passed over.
        if (const auto i = pollIntervalMs(data, a))
            interval = interval ? std::min(*interval, *i) : *i;
    }
    // With no samples p99 stays unset, which leaves turnaround out of both the judgement and the
    // verdict line.
    if (!turnarounds.empty())
        verdict.p99 = percentile(turnarounds, 0.99);
    verdict.intervalMs = interval;

    const bool monitor = data.kind() == ReportKind::Monitor;
    // The language code is itself a translated string, so each translation has to supply its own
    // code there. The arguments go in together in one call, so the percent signs in the style
    // sheet are not taken for markers.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                       "<title>%2</title><style>%3</style></head><body>")
            .arg(Text::tr("en", "the report's language code"),
                 esc(Text::tr("Commissioning report")), QString::fromLatin1(Style));
    html += QStringLiteral("<h1>%1</h1>")
                .arg(esc(monitor ? Text::tr("Commissioning report: the line overheard")
                                 : Text::tr("Commissioning report: the device polled")));

    // The header.
    const auto value = [&](const char *key) {
        // Returns unescaped text, as row() does the escaping.
        const QString v = data.lineValue(QString::fromLatin1(key));
        return v.isEmpty() ? Text::tr("not recorded") : v;
    };
    QStringList addresses;
    for (const auto &entry : data.addresses())
        addresses << QString::number(entry.first);
    // Handled apart from value() because a missing latency has its own wording and a present one
    // gets its unit.
    QString latency = data.lineValue(QStringLiteral("latency_ms"));
    latency =
        latency.isEmpty() ? Text::tr("not reported by the driver") : Text::tr("%1 ms").arg(latency);
    html += QStringLiteral("<table id=\"header\">");
    html += row(Text::tr("Device"), value("model"), QStringLiteral("h-model"));
    html +=
        row(Text::tr("Address"), addresses.join(QStringLiteral(", ")), QStringLiteral("h-address"));
    html += row(Text::tr("Line"),
                Text::tr("%1 Bd, parity %2, %3 stop bits")
                    .arg(value("baud"), parityWords(value("parity")), value("stop_bits")),
                QStringLiteral("h-line"));
    html += row(Text::tr("Port"), value("port"), QStringLiteral("h-port"));
    html += row(Text::tr("Adapter latency"), latency, QStringLiteral("h-latency"));
    html += row(Text::tr("Program"), QStringLiteral("zemra-cli ") + value("version"),
                QStringLiteral("h-version"));
    // Without exchanges there is no first or last time, so the cell stays empty instead of showing
    // a date made from a default value.
    html += row(Text::tr("Start"), data.exchanges() ? timeText(data.firstMs()) : QString(),
                QStringLiteral("h-start"));
    html += row(Text::tr("End"), data.exchanges() ? timeText(data.lastMs()) : QString(),
                QStringLiteral("h-end"));
    // Written out instead of using row(), which would escape the line break and code tags in the
    // cell. The label and the file name are therefore escaped here one by one.
    html += QStringLiteral("<tr id=\"h-source\"><th>%1</th><td>%2<br><code>SHA-256 %3</code></td>"
                           "</tr>")
                .arg(esc(Text::tr("Made from")),
                     esc(source.csvName.isEmpty() ? Text::tr("the run itself (no CSV file)")
                                                  : source.csvName),
                     source.csvSha256.isEmpty() ? QStringLiteral("-") : source.csvSha256);
    html += QStringLiteral("</table>");

    // The verdict and its limits.
    const QString jumps =
        verdict.jumps == 0 ? Text::tr("no jumps") : Text::tr("%1 jumps").arg(whole(verdict.jumps));
    // Reads for example "3 errors in 500 polls; turnaround p99 12.4 ms; no jumps". The middle part
    // is left out when no turnaround was measured.
    QString line =
        Text::tr("%1 errors in %2 polls").arg(whole(verdict.failed), whole(verdict.polls));
    if (verdict.p99)
        line +=
            QStringLiteral("; ") + Text::tr("turnaround p99 %1 ms").arg(decimal(*verdict.p99, 1));
    line += QStringLiteral("; ") + jumps;
    // The class drives the colours and data-sound gives the same result as 1 or 0, independent of
    // the language. The free text goes in with the last arg() call, so a percent sign in a
    // translation cannot be taken for a marker by a later one.
    html += QStringLiteral("<p id=\"verdict\" class=\"verdict %1\" data-sound=\"%2\" "
                           "data-failed=\"%3\" data-polls=\"%4\" data-jumps=\"%5\">%6: %7</p>")
                .arg(verdict.sound() ? QStringLiteral("sound") : QStringLiteral("unsound"))
                .arg(verdict.sound() ? 1 : 0)
                .arg(verdict.failed)
                .arg(verdict.polls)
                .arg(verdict.jumps)
                .arg(esc(verdict.sound() ? Text::tr("Sound") : Text::tr("Not sound")), esc(line));
    // Built from the same constants that sound() tests, so the stated limits follow a change of
    // them. The rounding does not: a share limit finer than one decimal of a percent would be
    // shown rounded.
    html += QStringLiteral("<p class=\"thresholds\">%1</p>")
                .arg(esc(Text::tr("Sound when: errors at most %1 % of the polls; no change of "
                                  "more than %2 counts between two readings; turnaround p99 at "
                                  "most %3 % of the poll interval.")
                             .arg(decimal(FailedShareLimit * 100, 1), whole(JumpThreshold),
                                  decimal(TurnaroundShareLimit * 100, 0))));

    // The counts.
    const auto counts = data.counts();
    html += QStringLiteral("<h2>%1</h2><table id=\"counts\">").arg(esc(Text::tr("Counts")));
    // Unlike the health strip, this table lists every status, those with a count of zero too, so
    // its rows are the same in each report.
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

    // Adds up the rows over all gaps and lists each with its span: gaps of 40 and 25 rows give
    // data-gaps 2 and data-rows 65.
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
    // An empty run still yields a complete page with header, verdict and counts; this note
    // explains why no plots follow.
    if (data.exchanges() == 0)
        html += QStringLiteral("<p class=\"note\">%1</p>")
                    .arg(esc(Text::tr("The run has no exchanges: nothing to draw.")));
    // Same container and order as the address list in the header.
    for (const auto &entry : data.addresses())
        html += section(data, entry.second);
    html += QStringLiteral("</body></html>\n");
    // Must stay UTF-8, as the meta tag in the head declares that charset.
    return html.toUtf8();
}

// Returns an empty string on success and a translated message otherwise. The tests run in order
// and stop at the first failure, so commit() is reached only after every byte was accepted.
// Without a commit QSaveFile drops its temporary file, and an earlier report at the path stays as
// it was.
QString writeReport(const QString &path, const QByteArray &html)
{
    QSaveFile file(path);
    // Unbuffered: QSaveFile's commit() does not see a write that fails in its final flush,
    // and would rename an empty file over the report (a full disk).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(html) != html.size() || !file.commit())
        return Text::tr("cannot write the report %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace cli
