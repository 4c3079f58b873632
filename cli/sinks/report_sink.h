#pragma once

// --report FILE on watch and monitor: the run's observations gathered on the sink's own
// thread, the report written when the run ends (Ctrl+C included), from the same data and by
// the same code as 'zemra-cli report' reads from the run's CSV.

#include "cli/observe/observation.h"
#include "cli/observe/queued_sink.h"
#include "cli/options/options.h"
#include "cli/report/report_data.h"

#include <QString>

#include <memory>

namespace cli {

class ReportSink final : public QueuedSink
{
public:
    // line: the run's settings as the CSV's line column carries them; csvLoss: the rows that
    // the run's CSV lost, whose gaps the report lists.
    ReportSink(const Options &options, const QString &line,
               std::shared_ptr<const CsvLoss> csvLoss = nullptr);
    ~ReportSink() override;

    qint64 lost() const override;

private:
    // Writes the report of what the worker gathered.
    void ended() override;

    QString path;
    QString csvPath; // hashed into the header when the run writes one
    std::shared_ptr<const CsvLoss> csvLoss;
    ReportData data; // the worker's alone until finish()
};

// Replaces path with the report (safe_file.h); the reason it could not, translated, or "".
QString writeReportFile(const QString &path, const QByteArray &html);

} // namespace cli
