#pragma once

// --metrics FILE: the devices' state as a Prometheus textfile for node-exporter's textfile
// collector. The sink's thread keeps the state and replaces the file every few seconds and
// at the end of the run: written under a name the collector skips, synced, then renamed over
// FILE (safe_file.h), so that a reader never sees it half-written.

#include "cli/observe/csv_loss.h"
#include "cli/observe/observation.h"
#include "cli/observe/queued_sink.h"
#include "cli/sinks/metrics_text.h"

#include <QString>

#include <chrono>
#include <memory>

namespace cli {

// How often the file is replaced: a scrape every 15 s or so sees fresh values.
constexpr std::chrono::milliseconds MetricsRewriteEvery{5000};

class MetricsSink final : public QueuedSink
{
public:
    // csvLoss, when given: the CSV's lost rows, counted for bus.
    MetricsSink(QString path, std::chrono::milliseconds every = MetricsRewriteEvery,
                std::shared_ptr<const CsvLoss> csvLoss = nullptr, QString bus = {});
    ~MetricsSink() override;

    qint64 lost() const override { return 0; }

    // A name the file is written under before the rename: hidden, random, in the same
    // folder (safe_file.h).
    static QString temporaryPath(const QString &path);

private:
    void write();

    QString path;
    MetricsState state; // the worker's alone
    std::shared_ptr<const CsvLoss> csvLoss;
    QString bus;
    bool told = false;
};

} // namespace cli
