/*
 * Turns the gathered data into one HTML page with its style inside. reportHtml() works out the
 * outages once and hands them to the verdict and to the address sections, so both go by the same
 * holes in the polling. The helpers return pieces of markup that are joined in page order, and
 * they escape names and values themselves, so their callers pass plain text. Settings are read
 * through a Lookup, which lets the same wording serve a single run in the runs table and all the
 * runs together in the header.
 */
#include "cli/report/report_html.h"

#include "cli/common/line_words.h"
#include "cli/common/text.h"
#include "cli/report/report_parts.h"

#include <algorithm>
#include <functional>

namespace cli {

namespace {

// The CSV keeps the parity by its name; the report says it in the technician's words.
QString parityWords(const QString &value)
{
    const auto parity = parseParity(value.toStdString());
    // Text that is not exactly a parity's own name, such as the "not recorded" that setting()
    // gives, is returned as it stands.
    if (!parity || value != parityName(*parity))
        return value;
    // Qualified, because the function being defined here has the same name and hides the one of
    // the enclosing namespace from ordinary lookup.
    return cli::parityWords(*parity);
}

QString row(const QString &name, const QString &value, const QString &id)
{
    // The three texts go in with one arg() call, which does not look for markers in what it
    // inserts; chained calls would replace a "%2" that came with a value. The id is not escaped,
    // so it must be plain markup text, as the callers' literals are.
    return QStringLiteral("<tr id=\"%1\"><th>%2</th><td>%3</td></tr>")
        .arg(id, esc(name), esc(value));
}

// The class names here must match those the helpers write, such as sound and unsound from
// verdictParagraphs(). In print each address starts a new page and a plot box is kept whole; the
// page-break rules repeat the break ones under their older names, for engines that know just
// those.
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

// The figures of the whole report, summed over its addresses, with the judgement made from them.
// p99 is empty when no turnaround was measured, intervalMs when no address gave a poll interval.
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
        // Multiplied rather than divided, so that zero polls need no special case here. 5000 polls
        // allow 5 failed reads; 12 are too many.
        const bool fewFailed = double(failed) <= FailedShareLimit * double(polls);
        // The turnaround is judged when both figures are known; a missing one does not count
        // against the line. An interval of 100 ms allows a p99 of up to 50 ms.
        const bool quick = !p99 || !intervalMs || *p99 <= TurnaroundShareLimit * *intervalMs;
        // A run without polls would pass the other tests with nothing measured, so it is ruled out
        // by itself.
        return polls > 0 && fewFailed && jumps == 0 && outages == 0 && quick;
    }
};

using Lookup = std::function<QString(const QString &)>;

QString setting(const Lookup &line, const char *key)
{
    // A key that is absent and a key with an empty value look the same here, as the lookup gives
    // an empty string for both.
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
    // The rows stop at ListedRows, while data-runs above and moreRows() below get the full number
    // of runs.
    for (std::size_t r = 0; r < std::min(ListedRows, runs.size()); ++r) {
        const RunReport &run = runs[r];
        const Lookup line = [&run](const QString &key) { return run.value(key); };
        const QString interval = run.value(QStringLiteral("interval_ms"));
        // The outage between two runs, as ReportData::outages() takes it.
        const bool after = r > 0 && run.firstMs > runs[r - 1].lastMs;
        const QString before =
            after
                ? Text::tr("%1 without polling").arg(durationText(run.firstMs - runs[r - 1].lastMs))
                : QStringLiteral("-");
        // The three numbers go in one by one, since digits cannot bring a new marker; the texts
        // follow in a single call, for the reason given at row().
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
    return out + QStringLiteral("</table>") + moreRows(runs.size());
}

Verdict verdictOf(const ReportData &data, const std::vector<Outage> &outages)
{
    Verdict verdict;
    verdict.outages = qint64(outages.size());
    for (const Outage &o : outages)
        verdict.outageMs += o.lengthMs();
    std::vector<double> turnarounds;
    std::optional<double> interval;
    for (const auto &[address, a] : data.addresses()) {
        verdict.failed += a.failedReads();
        verdict.polls += a.exchanges;
        // A jump across an outage is left out here; the outage already makes the verdict unsound.
        verdict.jumps += qint64(jumpsOutside(a.jumps, outages).size());
        // Pooled over the addresses, so the p99 is that of all answers together and an address
        // weighs by the number of answers it gave.
        turnarounds.insert(turnarounds.end(), a.turnarounds.begin(), a.turnarounds.end());
        // The shortest interval sets the strictest limit: with 100 ms at one address and 250 ms at
        // another, the p99 is held to 50 ms.
        if (const auto i = pollIntervalMs(data, a))
            interval = interval ? std::min(*interval, *i) : *i;
    }
    if (!turnarounds.empty())
        verdict.p99 = percentile(turnarounds, 0.99);
    verdict.intervalMs = interval;
    return verdict;
}

// The document's head with the style, and the title: of watch or of monitor.
QString pageHead(const ReportData &data)
{
    const bool monitor = data.kind() == ReportKind::Monitor;
    // The language code is itself a translated text, so the page's lang attribute follows the
    // translation its words are in.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\">"
                          "<title>%2</title><style>%3</style></head><body>")
               .arg(Text::tr("en", "the report's language code"),
                    esc(Text::tr("Commissioning report")), QString::fromLatin1(Style)) +
           QStringLiteral("<h1>%1</h1>")
               .arg(esc(monitor ? Text::tr("Commissioning report: the line overheard")
                                : Text::tr("Commissioning report: the device polled")));
}

// A setting as the runs' line columns give it, each change shown: "9600 Bd → 19200 Bd".
class AcrossRuns
{
public:
    // The lookups hold references into data, not copies: data must outlive this object, and no run
    // may be added meanwhile, as a growing vector moves its elements.
    explicit AcrossRuns(const ReportData &data)
    {
        for (const RunReport &run : data.runs())
            lines.push_back([&run](const QString &key) { return run.value(key); });
        // Without a row there is no run yet; lineValue() then reads the line set for the run about
        // to begin, so the header can still show the settings.
        if (lines.empty())
            lines.push_back([&data](const QString &key) { return data.lineValue(key); });
    }
    QString operator()(const std::function<QString(const Lookup &)> &text) const
    {
        QStringList values;
        for (const Lookup &line : lines) {
            const QString v = text(line);
            // Only neighbours are compared, so a setting that changes back is shown again: 9600,
            // 9600, 19200, 9600 gives "9600 → 19200 → 9600".
            if (values.isEmpty() || values.last() != v)
                values << v;
        }
        return values.join(QStringLiteral(" → "));
    }
    QString operator()(const char *key) const
    {
        return (*this)([key](const Lookup &line) { return setting(line, key); });
    }

private:
    std::vector<Lookup> lines;
};

// The header: the device, its line and port, the program, the time and the CSV it came from.
QString headerTable(const ReportData &data, const ReportSource &source)
{
    const AcrossRuns across(data);
    QStringList addresses;
    // The map is ordered by address, so the list is ascending whatever order the devices were
    // heard in.
    for (const auto &entry : data.addresses())
        addresses << QString::number(entry.first);
    QString html = QStringLiteral("<table id=\"header\">");
    html += row(Text::tr("Device"), across("model"), QStringLiteral("h-model"));
    html +=
        row(Text::tr("Address"), addresses.join(QStringLiteral(", ")), QStringLiteral("h-address"));
    html += row(Text::tr("Line"), across(lineWords), QStringLiteral("h-line"));
    html += row(Text::tr("Port"), across("port"), QStringLiteral("h-port"));
    html += row(Text::tr("Adapter latency"), across(latencyWords), QStringLiteral("h-latency"));
    html += row(Text::tr("Program"), across([](const Lookup &line) {
                    return QStringLiteral("zemra-cli ") + setting(line, "version");
                }),
                QStringLiteral("h-version"));
    // With no exchanges both times are still 0, which would read as a date in 1970; the cell stays
    // empty instead.
    html += row(Text::tr("Start"), data.exchanges() ? timeText(data.firstMs()) : QString(),
                QStringLiteral("h-start"));
    html += row(Text::tr("End"), data.exchanges() ? timeText(data.lastMs()) : QString(),
                QStringLiteral("h-end"));
    // Written out by hand because row() escapes its value and would show the line break and the
    // code element as text.
    html += QStringLiteral("<tr id=\"h-source\"><th>%1</th><td>%2<br><code>SHA-256 %3</code></td>"
                           "</tr>")
                .arg(esc(Text::tr("Made from")),
                     esc(source.csvName.isEmpty() ? Text::tr("the run itself (no CSV file)")
                                                  : source.csvName),
                     source.csvSha256.isEmpty() ? QStringLiteral("-") : source.csvSha256);
    return html + QStringLiteral("</table>");
}

// "12 errors in 5000 polls; turnaround p99 3.5 ms; no jumps; 1 outage, 14 min without polling".
QString verdictWords(const Verdict &verdict)
{
    const QString jumps =
        verdict.jumps == 0 ? Text::tr("no jumps") : Text::tr("%1 jumps").arg(whole(verdict.jumps));
    QString line =
        Text::tr("%1 errors in %2 polls").arg(whole(verdict.failed), whole(verdict.polls));
    if (verdict.p99)
        line +=
            QStringLiteral("; ") + Text::tr("turnaround p99 %1 ms").arg(decimal(*verdict.p99, 1));
    line += QStringLiteral("; ") + jumps;
    // Either wording leaves one marker for the last arg(): the singular has just %1, and the
    // plural has its %1 filled with the count first, so the duration lands in %2.
    if (verdict.outages > 0)
        line += QStringLiteral("; ") +
                (verdict.outages == 1
                     ? Text::tr("1 outage, %1 without polling")
                     : Text::tr("%1 outages, %2 without polling").arg(whole(verdict.outages)))
                    .arg(durationText(verdict.outageMs));
    return line;
}

// The verdict and the limits it was judged by.
QString verdictParagraphs(const Verdict &verdict)
{
    const bool sound = verdict.sound();
    // The data attributes carry the bare numbers, apart from the translated and formatted words.
    // The limits in the second paragraph come from the constants that sound() and outages() use,
    // so the text follows a changed limit: 0.001 reads as 0.1 %. The floor is divided as an
    // integer, so it has to be whole seconds to be shown exactly.
    return QStringLiteral("<p id=\"verdict\" class=\"verdict %1\" data-sound=\"%2\" "
                          "data-failed=\"%3\" data-polls=\"%4\" data-jumps=\"%5\" "
                          "data-outages=\"%6\" data-outage-ms=\"%7\">%8: %9</p>")
               .arg(sound ? QStringLiteral("sound") : QStringLiteral("unsound"))
               .arg(sound ? 1 : 0)
               .arg(verdict.failed)
               .arg(verdict.polls)
               .arg(verdict.jumps)
               .arg(verdict.outages)
               .arg(verdict.outageMs)
               .arg(esc(sound ? Text::tr("Sound") : Text::tr("Not sound")),
                    esc(verdictWords(verdict))) +
           QStringLiteral("<p class=\"thresholds\">%1</p>")
               .arg(esc(Text::tr("Sound when: errors at most %1 % of the polls; no change of "
                                 "more than %2 counts between two readings; turnaround p99 at "
                                 "most %3 % of the poll interval; no outage (no exchange for "
                                 "%4 poll intervals and at least %5 s, or a restart of the "
                                 "program).")
                            .arg(decimal(FailedShareLimit * 100, 1), whole(JumpThreshold),
                                 decimal(TurnaroundShareLimit * 100, 0),
                                 decimal(OutageIntervals, 0), whole(OutageFloorMs / 1000))));
}

QString countRow(const QString &key, const QString &name, qint64 count)
{
    return QStringLiteral("<tr data-status=\"%1\"><th>%2</th><td class=\"n\" "
                          "data-count=\"%3\">%4</td></tr>")
        .arg(key, esc(name))
        .arg(count)
        .arg(whole(count));
}

// The exchanges by status, all of them, and the CSV's lines that could not be read.
QString countsTable(const ReportData &data)
{
    const auto counts = data.counts();
    QString html = QStringLiteral("<h2>%1</h2><table id=\"counts\">").arg(esc(Text::tr("Counts")));
    // A status that never came still gets its row, with 0, so the table has the same rows in each
    // report.
    for (int s = 0; s < ObservedStatusCount; ++s)
        html += countRow(QString::fromLatin1(statusKey(ObservedStatus(s))),
                         statusName(ObservedStatus(s)), counts[std::size_t(s)]);
    // Equals the sum of the rows above, as add() raises the total and one status count together.
    // The skipped lines below are not part of it, as they never became observations.
    html += countRow(QStringLiteral("total"), Text::tr("all exchanges"), data.exchanges());
    html += countRow(QStringLiteral("skipped"), Text::tr("CSV lines skipped"), data.skipped());
    html += QStringLiteral("</table>");
    if (data.skipped() > 0) {
        html += QStringLiteral("<p class=\"note\">%1</p><ul id=\"skipped\">")
                    .arg(esc(Text::tr("Lines of the CSV that could not be read:")));
        // skip() keeps the first ten reasons, so the list can be shorter than the number of
        // skipped lines in the table.
        for (const QString &reason : data.skipReasons())
            html += QStringLiteral("<li>%1</li>").arg(esc(reason));
        html += QStringLiteral("</ul>");
    }
    return html;
}

// The rows a run lost while its CSV's disk was full; a report made from the CSV has none.
QString csvGapsNote(const ReportData &data)
{
    // An empty string adds nothing to the page, so the caller can append the note without asking
    // first.
    if (data.csvGaps().empty())
        return {};
    qint64 rows = 0;
    QStringList spans;
    for (const CsvGap &gap : data.csvGaps()) {
        rows += gap.rows;
        spans << Text::tr("%1 to %2: %3")
                     .arg(timeText(gap.firstMs), timeText(gap.lastMs), whole(gap.rows));
    }
    return QStringLiteral("<p class=\"note\" id=\"csv-gaps\" data-gaps=\"%1\" "
                          "data-rows=\"%2\">%3</p>")
        .arg(data.csvGaps().size())
        .arg(rows)
        .arg(esc(Text::tr("Rows not written to the CSV while its disk had no room "
                          "(they are counted above): %1.")
                     .arg(spans.join(QStringLiteral("; ")))));
}

} // namespace

QString statusName(ObservedStatus status)
{
    // Translated at each call rather than stored, so the name is in the language in use when the
    // report is made.
    return Text::tr(statusNameSource(status));
}

QByteArray reportHtml(const ReportData &data, const ReportSource &source)
{
    const std::vector<Outage> outages = data.outages();
    QString html = pageHead(data) + headerTable(data, source);
    // A single run is already described in full by the header table; the list is worth its place
    // from two runs on.
    if (data.runs().size() > 1)
        html += runsTable(data);
    html += verdictParagraphs(verdictOf(data, outages)) + countsTable(data) + csvGapsNote(data);
    // The page is still complete without exchanges: the counts are zero, the verdict is not sound,
    // and this note stands where the address sections would be.
    if (data.exchanges() == 0)
        html += note(Text::tr("The run has no exchanges: nothing to draw."));
    for (const auto &entry : data.addresses())
        html += addressSection(data, entry.second, outages);
    html += QStringLiteral("</body></html>\n");
    // The encoding must agree with the charset named in the page's head, as texts such as the
    // arrow between settings are not ASCII.
    return html.toUtf8();
}

} // namespace cli
