#include "cli/sinks/report_sink.h"

#include "cli/common/safe_file.h"
#include "cli/common/text.h"
#include "cli/observe/observation_csv.h"
#include "cli/report/report_html.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace cli {

namespace {

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!sha.addData(&file))
        return {};
    return QString::fromLatin1(sha.result().toHex());
}

} // namespace

ReportSink::ReportSink(const Options &options, const QString &line,
                       std::shared_ptr<const CsvLoss> loss)
    : path(options.reportPath), csvPath(options.csvPath), csvLoss(std::move(loss)),
      data(options.command == Command::Monitor ? ReportKind::Monitor : ReportKind::Watch)
{
    data.setLine(line);
    QueuedWorker::Handlers handlers;
    // The report of the run and the report of its CSV must be the same: the turnaround is
    // taken as the CSV holds it (a tenth of a millisecond), and watch's CSV carries none.
    const bool fromWatch = options.command != Command::Monitor;
    handlers.take = [this, fromWatch](Observation o) {
        if (fromWatch)
            o.turnaroundMs.reset();
        else if (o.turnaroundMs)
            o.turnaroundMs = turnaroundAsWritten(*o.turnaroundMs);
        data.add(o);
    };
    // A day of a busy bus: the report keeps every observation anyway, the queue only
    // smooths a slow moment of the worker.
    start(std::move(handlers));
}

ReportSink::~ReportSink()
{
    finish();
}

void ReportSink::ended()
{
    // The CSV's sink has finished before this one: its gaps are all known.
    if (csvLoss)
        for (const CsvGap &gap : csvLoss->gaps())
            data.addCsvGap(gap);
    ReportSource source;
    if (!csvPath.isEmpty()) {
        source.csvName = QFileInfo(csvPath).fileName();
        source.csvSha256 = sha256Of(csvPath);
    }
    if (const QString problem = writeReportFile(path, reportHtml(data, source)); !problem.isEmpty())
        fail(problem);
}

qint64 ReportSink::lost() const
{
    return droppedByQueue();
}

QString writeReportFile(const QString &path, const QByteArray &html)
{
    const QString reason = replaceFile(path, html);
    return reason.isEmpty() ? QString()
                            : Text::tr("cannot write the report %1: %2").arg(path, reason);
}

} // namespace cli
