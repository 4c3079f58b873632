#include "sinks.h"

#include "commands.h"
#include "csv_sink.h"
#include "metrics_sink.h"
#include "mqtt_sink.h"
#include "report_sink.h"
#include "run_line.h"
#include "text.h"

namespace cli {

void SinkSet::add(std::unique_ptr<ObservationSink> sink)
{
    sinks.push_back(std::move(sink));
}

void SinkSet::take(const Observation &observation)
{
    // Counted once per observation, not once per sink, so every loss message is measured against
    // the same total.
    ++taken;
    for (const auto &sink : sinks)
        sink->take(observation);
}

bool SinkSet::finish()
{
    bool delivered = true;
    // The call to finish() stands left of &&, so a sink is still finished after an earlier one
    // returned false. With the operands swapped, short-circuiting would skip it.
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

int openSinks(const Options &options, SinkSet &sinks)
{
    const CsvLayout layout = options.command == Command::Monitor ? CsvLayout::Monitor
                             : options.addresses.size() > 1      ? CsvLayout::WatchSeveral
                                                                 : CsvLayout::Watch;
    // The paths were checked before the port was opened (output_paths.h).
    const QString line = runLineText(options);
    // The CSV's lost rows, for the metrics and the report.
    std::shared_ptr<const CsvLoss> csvLoss;
    if (!options.csvPath.isEmpty()) {
        CsvOpening csv =
            openCsvFile(options.csvPath, layout, options.csvAppend, options.csvForce, line);
        if (!csv.sink) {
            tell(csv.error);
            return ExitUsage;
        }
        csvLoss = csv.sink->loss();
        sinks.add(std::move(csv.sink));
    } else if (options.command == Command::Watch) {
        auto csv = csvToStdout(layout, line);
        csvLoss = csv->loss();
        sinks.add(std::move(csv));
    }
    if (!options.metricsPath.isEmpty())
        sinks.add(std::make_unique<MetricsSink>(options.metricsPath, MetricsRewriteEvery, csvLoss,
                                                busName(options.port)));
    // After the CSV: at the end the CSV is whole when the report hashes it.
    if (!options.reportPath.isEmpty())
        sinks.add(std::make_unique<ReportSink>(options, line,
                                               options.csvPath.isEmpty() ? nullptr : csvLoss));
    // Last: a refused option above ends the run before any broker hears of it.
    if (options.mqtt.broker) {
        MqttNaming naming;
        naming.port = options.port;
        naming.id = options.mqtt.id;
        // monitor hears every address unless -a names the one it shows.
        naming.oneDevice = options.addresses.size() == 1 &&
                           (options.command == Command::Watch || options.addressesGiven);
        int status = ExitOk;
        auto sink = MqttSink::open(options.mqtt, naming, &status);
        if (!sink)
            return status;
        sinks.add(std::move(sink));
    }
    return ExitOk;
}

} // namespace cli
