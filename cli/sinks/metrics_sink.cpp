#include "cli/sinks/metrics_sink.h"

#include "cli/common/console.h"
#include "cli/common/safe_file.h"
#include "cli/common/text.h"

namespace cli {

QString MetricsSink::temporaryPath(const QString &path)
{
    // The collector reads *.prom only; a dot first keeps it out of a listing too.
    return temporaryName(path);
}

MetricsSink::MetricsSink(QString file, std::chrono::milliseconds every,
                         std::shared_ptr<const CsvLoss> loss, QString busName)
    : path(std::move(file)), csvLoss(std::move(loss)), bus(std::move(busName))
{
    QueuedWorker::Handlers handlers;
    handlers.take = [this](const Observation &o) { addObservation(state, o); };
    handlers.tick = [this] { write(); };
    handlers.tickEvery = every;
    start(std::move(handlers));
}

MetricsSink::~MetricsSink()
{
    finish();
}

void MetricsSink::write()
{
    CsvRowsLost csvRowsLost;
    if (csvLoss)
        csvRowsLost[bus] = csvLoss->rows();
    // The exporter reads it as a user of its own: readable by all whatever the umask (the
    // service's 0027 keeps its other files to the group).
    const QString reason =
        replaceFile(path, metricsText(state, csvRowsLost).toUtf8(), Readers::Everyone);
    if (reason.isEmpty())
        return;
    // The state is kept: the next rewrite tries again, and the run ends with the failure.
    fail(QStringLiteral("%1: %2").arg(path, reason));
    if (!told)
        tell(Text::tr("%1: cannot write: %2").arg(path, reason));
    told = true;
}

} // namespace cli
