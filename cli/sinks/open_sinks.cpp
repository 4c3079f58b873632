#include "cli/sinks/open_sinks.h"

#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/observe/observation.h"
#include "cli/observe/sink_set.h"
#include "cli/options/run_line.h"
#include "cli/sinks/csv_sink.h"
#include "cli/sinks/metrics_sink.h"
#include "cli/sinks/mqtt_sink.h"
#include "cli/sinks/report_sink.h"

namespace cli {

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
