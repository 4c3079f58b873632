/*
 * Keeps the latest values and the running counts of each device and prints them in the Prometheus
 * text format. addObservation() folds one observation at a time into the entry of its device.
 * metricsText() walks the whole state once per device metric, since the format wants the samples
 * of a family together under its HELP and TYPE lines. Printing changes nothing in the state, so
 * the text can be made from it again at any time.
 */
#include "cli/sinks/metrics_text.h"

#include "device/frames.h"

#include <QStringList>

#include <functional>

namespace cli {

namespace {

QString escaped(const QString &value)
{
    // One pass over the characters, so that a backslash added here is not escaped again: a"b
    // becomes a\"b, and a\b becomes a\\b.
    QString text;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            text += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            text += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            text += QStringLiteral("\\n");
        else
            text += c;
    }
    return text;
}

// bus="ttyUSB0",address="3",model="A", then extra if any.
QString labels(const DeviceKey &key, const QString &extra = QString())
{
    // arg() with several strings puts them in together, so a %2 inside the bus name stays as it
    // is. A model other than ModelB is labelled A.
    QString text = QStringLiteral("{bus=\"%1\",address=\"%2\",model=\"%3\"")
                       .arg(escaped(key.bus), QString::number(key.address),
                            key.model == ModelB ? QStringLiteral("B") : QStringLiteral("A"));
    if (!extra.isEmpty())
        text += QLatin1Char(',') + extra;
    return text + QLatin1Char('}');
}

QString number(double value)
{
    // Fifteen digits keep the rounding error of a sum out of the text: 0.1 + 0.2 is printed as
    // 0.3. The decimal point is a dot in every locale.
    return QString::number(value, 'g', 15);
}

// One family: its HELP and TYPE lines, then what lines() writes for each device.
void family(QString &text, const MetricsState &state, const char *name, const char *type,
            const char *help,
            const std::function<void(QString &, const DeviceKey &, const DeviceMetrics &)> &lines)
{
    text += QStringLiteral("# HELP %1 %2\n").arg(QLatin1String(name), QLatin1String(help));
    text += QStringLiteral("# TYPE %1 %2\n").arg(QLatin1String(name), QLatin1String(type));
    for (const auto &[key, device] : state)
        lines(text, key, device);
}

void sample(QString &text, const char *name, const QString &labelText, const QString &value)
{
    text += QLatin1String(name) + labelText + QLatin1Char(' ') + value + QLatin1Char('\n');
}

} // namespace

void addObservation(MetricsState &state, const Observation &o)
{
    // Creates the entry, with its counts at zero, at the first observation of this bus, address
    // and model.
    DeviceMetrics &device = state[DeviceKey{o.bus, o.address, o.model}];
    ++device.requests[std::size_t(o.status)];
    // An observation without a value leaves the last known one in place.
    if (o.coordinates)
        device.coordinates = o.coordinates;
    if (o.captured)
        device.captured = o.captured;
    if (isGoodAnswer(o.status))
        device.lastGoodMs = o.wallMs;
    if (o.turnaroundMs) {
        // A bound belongs to its own bucket, as the le label demands. 5 ms is 0.005 s and lands in
        // bucket 2, 7 ms lands in bucket 3 (up to 0.01), and 1500 ms passes all ten bounds into
        // bucket 10.
        const double seconds = *o.turnaroundMs / 1000.0;
        std::size_t bucket = 0;
        while (bucket < TurnaroundBucketsSeconds.size() &&
               seconds > TurnaroundBucketsSeconds[bucket])
            ++bucket;
        ++device.turnarounds[bucket];
        device.turnaroundSumSeconds += seconds;
    }
}

QString metricsText(const MetricsState &state, const CsvRowsLost &csvRowsLost)
{
    QString text;
    // The order has to match DeviceMetrics::coordinates, as the same index picks both the name and
    // the value.
    static constexpr const char *Positions[3][2] = {
        {"zemra_position_absolute", "The absolute position, in sensor counts."},
        {"zemra_position_relative", "The position relative to the reference mark, in sensor "
                                    "counts."},
        {"zemra_position_reference", "The position of the last reference mark, in sensor counts."},
    };
    for (std::size_t i = 0; i < 3; ++i)
        family(text, state, Positions[i][0], "gauge", Positions[i][1],
               [i](QString &t, const DeviceKey &key, const DeviceMetrics &d) {
                   if (d.coordinates)
                       sample(t, Positions[i][0], labels(key),
                              QString::number((*d.coordinates)[i]));
               });
    family(text, state, "zemra_reference_mark_captured", "gauge",
           "Whether the device has captured the reference mark (1) or not (0).",
           [](QString &t, const DeviceKey &key, const DeviceMetrics &d) {
               if (d.captured)
                   sample(t, "zemra_reference_mark_captured", labels(key),
                          QString::number(*d.captured ? 1 : 0));
           });
    family(text, state, "zemra_requests_total", "counter",
           "Requests to the device, by what became of them.",
           [](QString &t, const DeviceKey &key, const DeviceMetrics &d) {
               // A status that has not occurred is written as 0, so its series exists from the
               // device's first observation.
               for (int s = 0; s < ObservedStatusCount; ++s)
                   sample(t, "zemra_requests_total",
                          labels(key, QStringLiteral("status=\"%1\"")
                                          .arg(QLatin1String(statusKey(ObservedStatus(s))))),
                          QString::number(d.requests[std::size_t(s)]));
           });
    family(
        text, state, "zemra_turnaround_seconds", "histogram",
        "The device's turnaround, from the request's end to the answer's start, where the "
        "adapter lets it be seen.",
        [](QString &t, const DeviceKey &key, const DeviceMetrics &d) {
            // The state counts each bucket alone, but the format wants each to include those below
            // it: 0, 2, 1 becomes 0, 2, 3. After the loop cumulative is the total, so the count
            // written below equals the +Inf bucket.
            qint64 cumulative = 0;
            for (std::size_t b = 0; b < d.turnarounds.size(); ++b) {
                cumulative += d.turnarounds[b];
                const QString bound = b < TurnaroundBucketsSeconds.size()
                                          ? number(TurnaroundBucketsSeconds[b])
                                          : QStringLiteral("+Inf");
                sample(t, "zemra_turnaround_seconds_bucket",
                       labels(key, QStringLiteral("le=\"%1\"").arg(bound)),
                       QString::number(cumulative));
            }
            sample(t, "zemra_turnaround_seconds_sum", labels(key), number(d.turnaroundSumSeconds));
            sample(t, "zemra_turnaround_seconds_count", labels(key), QString::number(cumulative));
        });
    family(text, state, "zemra_last_good_answer_timestamp_seconds", "gauge",
           "When the device last answered as asked, in seconds since the epoch.",
           [](QString &t, const DeviceKey &key, const DeviceMetrics &d) {
               // The fixed format keeps the milliseconds, where the default of six significant
               // digits would lose them: 1700000000123 ms is printed as 1700000000.123.
               if (d.lastGoodMs)
                   sample(t, "zemra_last_good_answer_timestamp_seconds", labels(key),
                          QString::number(double(*d.lastGoodMs) / 1000.0, 'f', 3));
           });
    // An empty map leaves the family out, whereas a bus that lost no rows is written as 0.
    if (!csvRowsLost.empty()) {
        text += QStringLiteral("# HELP zemra_csv_rows_lost_total Observations that did not reach "
                               "the CSV: its disk had no room, fell behind the bus or failed.\n"
                               "# TYPE zemra_csv_rows_lost_total counter\n");
        for (const auto &[bus, rows] : csvRowsLost)
            sample(text, "zemra_csv_rows_lost_total",
                   QStringLiteral("{bus=\"%1\"}").arg(escaped(bus)), QString::number(rows));
    }
    return text;
}

} // namespace cli
