// Report bench: zemra-cli report on a day of watch at 50 ms polling, 1,728,000 rows, with a
// few silent spells and one one-sample jump. Prints the time, the peak memory and the size of
// the report, and whether the jump is marked on the trace and listed with its time.
//
//   report_run [--rows N] [--cli PATH] [--keep FOLDER]
//
// Exit status 0 when the report took under 5 s and 200 MB, is under 2 MB and shows the
// jump; 1 when not; 2 when the run could not start.

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <random>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qint64 rows = 24 * 3600 * 20;
    QString cli = QStringLiteral(ZEMRA_CLI_DEFAULT);
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--cli"))
            cli = args[i + 1];
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }
    QTemporaryDir temporary;
    const QString dir = keep.isEmpty() ? temporary.path() : keep;
    const QString csv = dir + QStringLiteral("/day.csv");
    const QString html = dir + QStringLiteral("/day.html");

    // The day: an axis moving back and forth with encoder noise, a silent spell every few
    // hours, and one reading far off at a random row.
    std::mt19937 random(2026);
    const qint64 jumpAt = rows / 3 + qint64(random() % quint32(rows / 3));
    const qint64 start = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    {
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "report_run: cannot write %s\n", qPrintable(csv));
            return 2;
        }
        QByteArray out = "time,absolute,relative,ref,captured,status,line\n";
        std::uniform_int_distribution<int> noise(-2, 2);
        for (qint64 i = 0; i < rows; ++i) {
            const qint64 ms = start + i * 50;
            out += QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                       .toLatin1();
            if (i % 200000 >= 199000) {
                out += ",,,,,no answer,\n";
            } else {
                const auto position =
                    qint64(200000.0 * std::sin(double(i) / 4000.0)) + noise(random);
                const qint64 absolute = i == jumpAt ? position + 500000 : position;
                out += ',' + QByteArray::number(absolute) + ',' +
                       QByteArray::number(absolute - 1000) + ",0,,ok,";
                if (i == 0)
                    out += "model=ЗЕМРА-А address=1 baud=38400 parity=none stop_bits=2 "
                           "port=/dev/ttyUSB0 latency_ms=1 interval_ms=50 version=1.0";
                out += '\n';
            }
            if (out.size() > (1 << 20)) {
                file.write(out);
                out.clear();
            }
        }
        file.write(out);
    }

    QProcess report;
    QElapsedTimer clock;
    clock.start();
    report.start(cli, {QStringLiteral("report"), csv, QStringLiteral("-o"), html});
    report.waitForFinished(-1);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const double megabytes = double(usage.ru_maxrss) / 1024.0;
    QFile result(html);
    const QByteArray page = result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();

    const qint64 jumpMs = start + jumpAt * 50;
    const bool listed = page.contains("data-time=\"" + QByteArray::number(jumpMs) + "\"");
    const bool marked = page.contains("class=\"mark\"");
    QTextStream(stdout) << "rows " << rows << ", CSV " << double(QFile(csv).size()) / 1e6 << " MB\n"
                        << "report: " << seconds << " s, peak memory " << megabytes << " MB, HTML "
                        << double(page.size()) / 1e6 << " MB, exit " << report.exitCode() << '\n'
                        << "jump at row " << jumpAt << ": " << (listed ? "listed" : "NOT LISTED")
                        << ", " << (marked ? "marked" : "NOT MARKED") << '\n';
    const bool good = report.exitCode() == 0 && seconds < 5 && megabytes < 200 &&
                      page.size() < 2'000'000 && listed && marked;
    return good ? 0 : 1;
}
