/*
 * Refuses a command line whose files collide or whose outputs cannot be written. The command's
 * paths are gathered into one list, inputs as well as outputs; the list is searched for two names
 * of one file, and only then is each output tested for the way it will be written. The first
 * problem found is printed and ends the check with ExitUsage.
 */
#include "cli/options/output_paths.h"

#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/safe_file.h"
#include "cli/common/text.h"

#include <QVector>

namespace cli {

namespace {

struct NamedFile
{
    QString label; // as the command line names it
    QString path;
    bool output = false;
    bool replaced = false; // written by a rename (safe_file.h); the CSV is opened
};

// Empty paths are dropped, so an option that was not given takes part in no check. A report has
// its own short list; the other commands share one, with the port in it so that an output naming
// the port is caught.
QVector<NamedFile> namedFiles(const Options &o)
{
    QVector<NamedFile> files;
    const auto add = [&files](const QString &label, const QString &path, bool output,
                              bool replaced) {
        if (!path.isEmpty())
            files.push_back({label, path, output, replaced});
    };
    if (o.command == Command::Report) {
        add(Text::tr("the CSV"), o.reportCsv, false, false);
        add(QStringLiteral("-o"), o.reportPath, true, true);
        return files;
    }
    add(Text::tr("the port"), o.port, false, false);
    add(QStringLiteral("--mqtt-password-file"), o.mqtt.passwordFile, false, false);
    add(QStringLiteral("--mqtt-cafile"), o.mqtt.caFile, false, false);
    add(QStringLiteral("--csv"), o.csvPath, true, false);
    add(QStringLiteral("--metrics"), o.metricsPath, true, true);
    add(QStringLiteral("--report"), o.reportPath, true, true);
    return files;
}

// The first two names of one file where either is an output, told; whether there were any.
bool toldSameFile(const QVector<NamedFile> &files)
{
    for (int i = 0; i < files.size(); ++i) {
        for (int j = i + 1; j < files.size(); ++j) {
            const NamedFile &a = files.at(i), &b = files.at(j);
            // A pair of two inputs passes; one output in the pair is enough to refuse it.
            if ((a.output || b.output) && sameFile(a.path, b.path)) {
                // A single arg call with all four texts fills the places at once, so a "%1" inside
                // a path is not filled in again.
                tell(Text::tr("%1 %2 and %3 %4 are the same file; give each its own")
                         .arg(a.label, a.path, b.label, b.path));
                return true;
            }
        }
    }
    return false;
}

} // namespace

int checkOutputPaths(const Options &options)
{
    const QVector<NamedFile> files = namedFiles(options);
    if (toldSameFile(files))
        return ExitUsage;
    for (const NamedFile &file : files) {
        if (!file.output)
            continue;
        const QString problem =
            file.replaced ? replaceProblem(file.path) : csvTargetProblem(file.path);
        if (!problem.isEmpty()) {
            tell(Text::tr("%1: cannot write %2: %3").arg(file.label, file.path, problem));
            return ExitUsage;
        }
    }
    return ExitOk;
}

} // namespace cli
