// zemra-cli report LOG.csv -o REPORT.html: the report of a run made later from its CSV.

#include "cli/commands/commands.h"
#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/text.h"
#include "cli/options/output_paths.h"
#include "cli/report/report_csv.h"
#include "cli/report/report_html.h"
#include "cli/sinks/report_sink.h"

#include <QFileInfo>

namespace cli {

// Turns a recorded CSV into an HTML report in one pass, stopping at the first step that fails and
// returning that step's exit status; the output paths are checked before the CSV is read.
int runReport(const Options &options)
{
    if (const int status = checkOutputPaths(options); status != ExitOk)
        return status;
    const ReportInput input = readReportCsv(options.reportCsv);
    if (!input.data) {
        tell(input.error);
        return ExitUsage;
    }
    // Skipped rows are only a warning: the report is still made, and the exit status can still be
    // ExitOk. Here input.error holds the first skipped row's reason, not a fatal one.
    if (input.data->skipped() > 0) {
        tell(Text::tr("%1 of %2 rows skipped; the first: %3")
                 .arg(input.data->skipped())
                 .arg(input.rows)
                 .arg(input.error));
    }
    ReportSource source;
    // The name alone, without its directories.
    source.csvName = QFileInfo(options.reportCsv).fileName();
    source.csvSha256 = input.sha256;
    const QString problem = writeReportFile(options.reportPath, reportHtml(*input.data, source));
    // An empty string means the report was written.
    if (!problem.isEmpty()) {
        tell(problem);
        return ExitOutputFailed;
    }
    return ExitOk;
}

} // namespace cli
