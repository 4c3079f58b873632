// The commissioning report: made by watch and monitor at the end of a run against the
// simulator, made again later from the run's CSV, and opened in headless Chromium, which
// takes a screenshot, prints a PDF and hands back the DOM whose counts must be the CSV's.
// Bad CSVs get a message naming the line, and a report only for a mostly valid file.

#include "childprogram.h"
#include "mbpollmaster.h"
#include "portmain.h"
#include "prerequisite.h"
#include "simbus.h"
#include "simprocess.h"
#include "speedline.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <map>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Where two reports part: the first line that differs in each, for a failed comparison.
QString firstDifference(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> left = a.split('\n'), right = b.split('\n');
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QByteArray l = left.value(i), r = right.value(i);
        if (l != r)
            return QStringLiteral("line %1 differs:\n  live:  %2\n  later: %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(l.left(600)), QString::fromUtf8(r.left(600)));
    }
    return {};
}

// A short tap latency, so that most exchanges show their turnaround.
constexpr int TapLatencyMs = 2;

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the CSV says: rows by status key and coordinates rows, counted by hand.
struct CsvCounts
{
    std::map<QString, int> byStatus;
    int rows = 0;
    int coordinates = 0;
};

CsvCounts countCsv(const QString &path)
{
    CsvCounts counts;
    QStringList rows =
        QString::fromUtf8(contentOf(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList header = rows.takeFirst().split(QLatin1Char(','));
    const int status = int(header.indexOf(QStringLiteral("status")));
    const int absolute = int(header.indexOf(QStringLiteral("absolute")));
    for (const QString &row : rows) {
        const QStringList f = row.split(QLatin1Char(','));
        QString key = f.at(status);
        key = key.startsWith(QLatin1String("exception"))       ? QStringLiteral("exception")
              : key.startsWith(QLatin1String("other address")) ? QStringLiteral("other_address")
              : key == QLatin1String("unasked answer")
                  ? QStringLiteral("unasked")
                  : key.replace(QLatin1Char(' '), QLatin1Char('_'))
                        .replace(QStringLiteral("CRC"), QStringLiteral("crc"));
        ++counts.byStatus[key];
        ++counts.rows;
        counts.coordinates += f.at(absolute).isEmpty() ? 0 : 1;
    }
    return counts;
}

// A run of zemra-cli with the most memory it ever held: its peak resident set, which the
// kernel hands to wait4(). QProcess keeps that to itself, so the program is spawned here.
struct MeasuredRun
{
    Run run;
    qint64 peakKiB = -1;
};

// zemra-cli report of csv, written as in.csv into dir, to out.html beside it; a CSV that
// cannot be written is a failed run.
Run reportOf(const QTemporaryDir &dir, const QByteArray &csv,
             const QProcessEnvironment &env = programEnvironment())
{
    const QString input = dir.filePath(QStringLiteral("in.csv"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        return {-1, {}, QStringLiteral("cannot write %1: %2").arg(input, file.errorString())};
    file.close();
    return runCli({"report", input, "-o", dir.filePath(QStringLiteral("out.html"))}, 120000, env);
}

MeasuredRun runCliMeasured(const QStringList &args, const QString &folder, int timeoutMs)
{
    QStringList argv;
    if (const QString emulator = qEnvironmentVariable("ZEMRA_EMULATED"); !emulator.isEmpty())
        argv << emulator;
    argv << QStringLiteral(ZEMRA_CLI) << args;
    std::vector<QByteArray> argBytes, envBytes;
    for (const QString &a : argv)
        argBytes.push_back(a.toLocal8Bit());
    for (const QString &e : programEnvironment().toStringList())
        envBytes.push_back(e.toLocal8Bit());
    const auto pointers = [](std::vector<QByteArray> &bytes) {
        std::vector<char *> p;
        for (QByteArray &b : bytes)
            p.push_back(b.data());
        p.push_back(nullptr);
        return p;
    };
    std::vector<char *> argp = pointers(argBytes), envp = pointers(envBytes);
    const QByteArray outPath = QDir(folder).filePath(QStringLiteral("stdout.txt")).toLocal8Bit();
    const QByteArray errPath = QDir(folder).filePath(QStringLiteral("stderr.txt")).toLocal8Bit();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    MeasuredRun measured;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argp[0], &files, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        measured.run.err =
            QStringLiteral("cannot start %1: %2").arg(argv.first(), qt_error_string(spawned));
        return measured;
    }
    int status = 0;
    rusage usage{};
    const QDeadlineTimer limit(timeoutMs);
    pid_t ended = 0;
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && !limit.hasExpired())
        QTest::qWait(10);
    if (ended == 0) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &usage);
    }
    measured.run.exitCode = ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.run.out = QString::fromUtf8(contentOf(QString::fromLocal8Bit(outPath)));
    measured.run.err = QString::fromUtf8(contentOf(QString::fromLocal8Bit(errPath)));
    if (ended == pid && WIFSIGNALED(status))
        measured.run.err += QStringLiteral("\n[ended by signal %1]").arg(WTERMSIG(status));
    measured.peakKiB = usage.ru_maxrss;
    return measured;
}

QString isoMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

const QByteArray WatchHeader = "time,absolute,relative,ref,captured,status,line\n";
const QByteArray MonitorHeader = "time,address,function,request,absolute,relative,ref,captured,"
                                 "settings,status,turnaround_ms,line\n";
// 2026-03-01T12:00:00.000Z
constexpr qint64 DayStartMs = 1772366400000;

// Rows of watch's CSV, stepMs apart from startMs, the positions counting up by 10 from
// position; the first carries line when given.
QByteArray watchRows(int count, qint64 startMs = DayStartMs, const QByteArray &line = {},
                     int stepMs = 1000, int position = 0)
{
    QByteArray rows;
    for (int i = 0; i < count; ++i)
        rows += QStringLiteral("%1,%2,%2,0,,ok,%3\n")
                    .arg(isoMs(startMs + qint64(i) * stepMs))
                    .arg(position + i * 10)
                    .arg(i == 0 ? QString::fromUtf8(line) : QString())
                    .toUtf8();
    return rows;
}

// Rows of monitor's CSV at address 1, stepMs apart, with the turnaround given.
QByteArray monitorRows(int count, qint64 startMs = DayStartMs, const QByteArray &turnaround = "2.5",
                       int stepMs = 1000)
{
    QByteArray rows;
    for (int i = 0; i < count; ++i)
        rows += QStringLiteral("%1,1,03,coordinates,%2,%2,0,,,ok,%3,\n")
                    .arg(isoMs(startMs + qint64(i) * stepMs))
                    .arg(i)
                    .arg(QString::fromLatin1(turnaround))
                    .toUtf8();
    return rows;
}

// Headless Chromium on a fresh profile; its output, or the reason it failed.
struct Chromium
{
    QTemporaryDir profile;

    bool available() const
    {
        return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
    }

    Run run(const QStringList &args)
    {
        ChildProgram chromium;
        chromium.process.start(QStringLiteral("chromium"),
                               QStringList{"--headless", "--no-sandbox", "--disable-gpu",
                                           "--disable-quic", "--no-first-run",
                                           "--disable-background-networking",
                                           "--disable-component-update", "--disable-sync",
                                           "--user-data-dir=" + profile.path()} +
                                   args);
        // Chromium's start on a loaded machine takes seconds; far more is allowed.
        return chromium.finish(180000);
    }
};

int attribute(const QByteArray &dom, const QString &pattern)
{
    const auto m = QRegularExpression(pattern).match(QString::fromUtf8(dom));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The DOM Chromium read back holds the CSV's counts, the points drawn and the verdict.
void checkDomAgainstCsv(const QByteArray &dom, const QString &csv)
{
    const CsvCounts counts = countCsv(csv);
    QVERIFY(counts.rows > 0);
    for (const char *key : {"ok", "no_answer", "bad_crc", "exception", "other_address",
                            "wrong_length", "unasked", "broadcast"}) {
        const QString k = QLatin1String(key);
        const int want = counts.byStatus.count(k) ? counts.byStatus.at(k) : 0;
        QCOMPARE(attribute(dom, QStringLiteral("data-status=\"%1\"><th>[^<]*</th><td "
                                               "class=\"n\" data-count=\"(\\d+)\"")
                                    .arg(k)),
                 want);
    }
    QCOMPARE(attribute(dom, QStringLiteral("data-status=\"total\"><th>[^<]*</th><td class=\"n\" "
                                           "data-count=\"(\\d+)\"")),
             counts.rows);
    QCOMPARE(attribute(dom, QStringLiteral("id=\"verdict\"[^>]*data-polls=\"(\\d+)\"")),
             counts.rows);
    // A failed read: a request that got no value; an unasked answer or a broadcast is none.
    int failed = counts.rows;
    for (const char *key : {"ok", "unasked", "broadcast"})
        failed -=
            counts.byStatus.count(QLatin1String(key)) ? counts.byStatus.at(QLatin1String(key)) : 0;
    QCOMPARE(attribute(dom, QStringLiteral("id=\"verdict\"[^>]*data-failed=\"(\\d+)\"")), failed);
    // Each coordinates row is a point of the absolute trace; the line draws at most all.
    int points = 0;
    int drawn = 0;
    static const QRegularExpression absolute(
        QStringLiteral("data-series=\"absolute\" data-points=\"(\\d+)\" data-drawn=\"(\\d+)\""));
    for (auto it = absolute.globalMatch(QString::fromUtf8(dom)); it.hasNext();) {
        const auto m = it.next();
        points += m.captured(1).toInt();
        drawn += m.captured(2).toInt();
    }
    QCOMPARE(points, counts.coordinates);
    QVERIFY(drawn > 0 && drawn <= points);
    // The strip of the line's health has an event for every exchange.
    int events = 0;
    static const QRegularExpression strip(QStringLiteral("class=\"plot strip-chart\"[^>]*"
                                                         "data-events=\"(\\d+)\""));
    for (auto it = strip.globalMatch(QString::fromUtf8(dom)); it.hasNext();)
        events += it.next().captured(1).toInt();
    QCOMPARE(events, counts.rows);
}

// The screenshot shows plots: a fair share of the page is drawn, and the coloured marks of
// the plots (the traces, the health strip) are there, not only black text.
void checkScreenshot(Chromium &chromium, const QString &html, const QString &png)
{
    const Run shot = chromium.run({"--window-size=1000,2400", "--hide-scrollbars",
                                   "--screenshot=" + png, QUrl::fromLocalFile(html).toString()});
    QImage image(png);
    QVERIFY2(!image.isNull(), qPrintable(describe(shot)));
    qint64 inked = 0;
    qint64 coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < 200)
                ++inked;
            if (c.hslSaturation() > 100 && c.lightness() < 200)
                ++coloured;
        }
    }
    QVERIFY2(inked > image.width() * image.height() / 100,
             qPrintable(QStringLiteral("%1 inked pixels").arg(inked)));
    QVERIFY2(coloured > 1000, qPrintable(QStringLiteral("%1 coloured pixels").arg(coloured)));
}

// The PDF has pages and, in its text, the header, the verdict and the plots' titles.
void checkPdf(Chromium &chromium, const QString &html, const QString &pdf, int minPages)
{
    const Run print = chromium.run(
        {"--no-pdf-header-footer", "--print-to-pdf=" + pdf, QUrl::fromLocalFile(html).toString()});
    const QByteArray bytes = contentOf(pdf);
    QVERIFY2(bytes.startsWith("%PDF"), qPrintable(describe(print)));
    int pages = int(bytes.count("/Type /Page")) - int(bytes.count("/Type /Pages"));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        ChildProgram info;
        info.process.start(QStringLiteral("pdfinfo"), {pdf});
        const Run r = info.finish(60000);
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(r.out);
        QVERIFY2(m.hasMatch(), qPrintable(describe(r)));
        pages = m.captured(1).toInt();
    }
    QVERIFY2(pages >= minPages, qPrintable(QStringLiteral("%1 pages").arg(pages)));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        ChildProgram text;
        text.process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        const QString words = text.finish(60000).out;
        for (const char *expected : {"Commissioning report", "Adapter latency", "SHA-256",
                                     "errors in", "Position", "Line health", "Turnaround"})
            QVERIFY2(words.contains(QLatin1String(expected)), expected);
    }
}

} // namespace

class TestCliReport : public QObject
{
    Q_OBJECT

private slots:
    void watchReportInBrowser();
    void monitorReportInBrowser();
    void badCsv_data();
    void badCsv();
    void hostileCsv_data();
    void hostileCsv();
    void runsAndOutages_data();
    void runsAndOutages();
    void russianReport();
    void reportFolderMissing();
};

// watch against the simulator with faults: the report at the end of the run and the one made
// later from the CSV are the same file; Chromium renders it with the CSV's counts.
void TestCliReport::watchReportInBrowser()
{
    SimBus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--no-answer", "2@5", "--bad-crc", "1@9", "--seed", "1"}),
             qPrintable(bus.sims[0].errorString()));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    const QString during = dir.filePath(QStringLiteral("during.html"));
    const QString later = dir.filePath(QStringLiteral("later.html"));
    const Run run = runCli({"watch", bus.line.masterPath(), "--interval", "50", "--count", "40",
                            "--csv", csv, "--report", during});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const Run made = runCli({"report", csv, "-o", later});
    QVERIFY2(made.exitCode == 0, qPrintable(describe(made)));
    const QByteArray html = contentOf(during);
    QVERIFY(html.contains("<svg"));
    QCOMPARE(html, contentOf(later));
    // One file: nothing fetched from anywhere.
    for (const char *outside : {"<script", "src=", "href=", "@import", "url("})
        QVERIFY2(!html.contains(outside), outside);
    // Only the report is left in the folder: no temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"during.html", "later.html", "log.csv"}));

    Chromium chromium;
    ZEMRA_REQUIRE(chromium.available(), QStringLiteral("chromium is not installed"));
    const Run dom = chromium.run({"--dump-dom", QUrl::fromLocalFile(later).toString()});
    QVERIFY2(dom.out.contains("id=\"verdict\""), qPrintable(describe(dom)));
    checkDomAgainstCsv(dom.out.toUtf8(), csv);
    checkScreenshot(chromium, later, dir.filePath(QStringLiteral("shot.png")));
    checkPdf(chromium, later, dir.filePath(QStringLiteral("report.pdf")), 2);
}

// monitor overhears mbpoll polling the simulator and is ended by Ctrl+C: its report is
// written all the same, with the turnaround histogram, and matches its CSV.
void TestCliReport::monitorReportInBrowser()
{
    ZEMRA_REQUIRE(mbpollInstalled(), QStringLiteral("mbpoll is not installed"));
    SimBus bus(1, 0, TapLatencyMs);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "12345"}),
             qPrintable(bus.sims[0].errorString()));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("bus.csv"));
    const QString html = dir.filePath(QStringLiteral("bus.html"));
    ChildProgram monitor;
    QVERIFY(startCli(monitor, {"monitor", bus.line.tapPath(), "--csv", csv, "--report", html}));
    // mbpoll polls once a run, again and again, until the CSV holds a few timed exchanges.
    MbpollPoll poll;
    poll.port = bus.line.masterPath();
    const QDeadlineTimer limit(60000);
    // Rows with a turnaround: the field before the last (the line's) is not empty.
    const auto timed = [&csv] {
        int n = 0;
        for (const QByteArray &row : contentOf(csv).split('\n'))
            n += row.count(',') > 2 && !row.split(',').at(10).isEmpty() ? 1 : 0;
        return n;
    };
    while (timed() < 3 && !limit.hasExpired())
        runMbpoll(poll, 30000);
    QVERIFY2(timed() >= 3, contentOf(csv).constData());
    const Run run = monitor.interrupt(30000);
    QCOMPARE(run.exitCode, 130);
    const QByteArray report = contentOf(html);
    QVERIFY2(report.contains("id=\"turnaround-1\""), contentOf(csv).constData());
    QVERIFY(report.contains("id=\"rate-1\""));
    const QString later = dir.filePath(QStringLiteral("later.html"));
    QCOMPARE(runCli({"report", csv, "-o", later}).exitCode, 0);
    QVERIFY2(report == contentOf(later), qPrintable(firstDifference(report, contentOf(later))));

    Chromium chromium;
    ZEMRA_REQUIRE(chromium.available(), QStringLiteral("chromium is not installed"));
    const Run dom = chromium.run({"--dump-dom", QUrl::fromLocalFile(html).toString()});
    checkDomAgainstCsv(dom.out.toUtf8(), csv);
    checkScreenshot(chromium, html, dir.filePath(QStringLiteral("shot.png")));
}

void TestCliReport::badCsv_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("skipped"); // in the report; -1: no report

    const QByteArray header = "time,absolute,relative,ref,captured,status,line\n";
    QByteArray good;
    QByteArray firstHalf;
    for (int i = 0; i < 20; ++i) {
        good += QStringLiteral("2026-03-01T12:00:%1.000Z,%2,%2,0,,ok,\n")
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .arg(i * 10)
                    .toUtf8();
        if (i == 9)
            firstHalf = good;
    }
    QTest::newRow("empty") << QByteArray() << 2 << "is empty" << -1;
    QTest::newRow("not ours") << QByteArray("name,value\nx,1\n") << 2
                              << "1: not a CSV of zemra-cli watch or monitor" << -1;
    QTest::newRow("header only") << header << 0 << "" << 0;
    QTest::newRow("cut off mid-line")
        << header + good + "2026-03-01T12:00:59.000Z,12" << 0 << ":22: the line is cut off" << 1;
    QTest::newRow("a few wrong fields")
        << header + firstHalf + "2026-03-01T12:01:00.000Z,1,2\n" +
               "2026-03-01T12:01:01.000Z,x,1,0,,ok,\n" + good.mid(firstHalf.size())
        << 0 << ":12: 3 fields where the header has 7" << 2;
    QTest::newRow("a status of no one")
        << header + good + "2026-03-01T12:01:00.000Z,,,,,exploded,\n"
        << 0 << "the status 'exploded' is none of ours" << 1;
    QTest::newRow("mostly wrong") << header + good.left(good.indexOf('\n', 40) + 1) +
                                         QByteArray(40, '\n').replace("\n", "1,2,3,4,5,6,7\n")
                                  << 2 << "40 of 42 rows cannot be read; the first: " << -1;
}

void TestCliReport::badCsv()
{
    QFETCH(QByteArray, csv);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, skipped);
    QTemporaryDir dir;
    const Run run = reportOf(dir, csv);
    const QString input = dir.filePath(QStringLiteral("in.csv"));
    const QString output = dir.filePath(QStringLiteral("out.html"));
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(message), qPrintable(describe(run)));
    if (!message.isEmpty() && message.startsWith(QLatin1Char(':')))
        QVERIFY2(run.err.contains(input + message), qPrintable(describe(run)));
    const QByteArray html = contentOf(output);
    if (skipped < 0) {
        QVERIFY(!QFile::exists(output));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"in.csv"});
        return;
    }
    QCOMPARE(attribute(html, QStringLiteral("data-status=\"skipped\"><th>[^<]*</th><td "
                                            "class=\"n\" data-count=\"(\\d+)\"")),
             skipped);
}

// Files no zemra-cli wrote: each bad row is skipped with its reason, the rest reported, and
// the program's memory is that of a small file, whatever the size of the file or its lines.
void TestCliReport::hostileCsv_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("zeros"); // then this many zero bytes, a hole made by truncate
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on stderr after the file's name
    QTest::addColumn<int>("skipped");     // -1: no report

    constexpr qint64 GiB = qint64(1) << 30;
    const QByteArray ten = watchRows(10), after = watchRows(10, DayStartMs + 60000);
    QTest::newRow("2 GB of zeros") << QByteArray() << 2 * GiB << QByteArray() << 2
                                   << ":1: not a CSV of zemra-cli watch or monitor (its first "
                                      "line is longer than 4096 bytes)"
                                   << -1;
    QTest::newRow("a line over 1 GiB") << WatchHeader + ten << GiB + 4096 << "\n" + after << 0
                                       << ":12: the line is longer than 4096 bytes" << 1;
    // The line column of the first row pads it to the limit exactly, and one byte beyond.
    const QByteArray start = isoMs(DayStartMs).toUtf8() + ",0,0,0,,ok,model=ЗЕМРА-А port=/dev/";
    const auto padded = [&](int length) {
        return start + QByteArray(length - int(start.size()), 'x') + "\n";
    };
    QTest::newRow("a row of 4096 bytes")
        << WatchHeader + padded(4096) + watchRows(19, DayStartMs + 1000) << qint64(0)
        << QByteArray() << 0 << "" << 0;
    QTest::newRow("a row of 4097 bytes")
        << WatchHeader + padded(4097) + watchRows(19, DayStartMs + 1000) << qint64(0)
        << QByteArray() << 0 << ":2: the line is longer than 4096 bytes" << 1;
    QTest::newRow("rows ended by CR LF, one of 4096 bytes before its CR")
        << QByteArray(WatchHeader + padded(4096) + watchRows(19, DayStartMs + 1000))
               .replace("\n", "\r\n")
        << qint64(0) << QByteArray() << 0 << "" << 0;
    // Lines across the reader's chunks: every one read, the bad one named by its number.
    QTest::newRow("rows across many chunks")
        << WatchHeader + watchRows(3000) + "2026-03-01T13:00:00.000Z,x,0,0,,ok,\n" +
               watchRows(10, DayStartMs + 4000000)
        << qint64(0) << QByteArray() << 0 << ":3002: the coordinates 'x,0,0' are not whole numbers"
        << 1;
    QTest::newRow("a long last line without its newline")
        << WatchHeader + watchRows(20) + QByteArray(5000, '7') << qint64(0) << QByteArray() << 0
        << ":22: the line is longer than 4096 bytes" << 1;

    // One bad row among twenty good ones.
    struct Bad
    {
        const char *name;
        QByteArray header;
        QByteArray row;
        const char *why; // "" when the row is good
    };
    const QByteArray t = isoMs(DayStartMs + 30000).toUtf8();
    const std::vector<Bad> bad{
        {"turnaround nan", MonitorHeader, t + ",1,03,coordinates,5,5,0,,,ok,nan,",
         "the turnaround 'nan' is not 0 to 60000 milliseconds"},
        {"turnaround inf", MonitorHeader, t + ",1,03,coordinates,5,5,0,,,ok,inf,",
         "the turnaround 'inf' is not 0 to 60000 milliseconds"},
        {"turnaround -inf", MonitorHeader, t + ",1,03,coordinates,5,5,0,,,ok,-inf,",
         "the turnaround '-inf' is not 0 to 60000 milliseconds"},
        {"turnaround 1e308", MonitorHeader, t + ",1,03,coordinates,5,5,0,,,ok,1e308,",
         "the turnaround '1e308' is not 0 to 60000 milliseconds"},
        {"turnaround over a minute", MonitorHeader, t + ",1,03,coordinates,5,5,0,,,ok,60000.1,",
         "the turnaround '60000.1' is not 0 to 60000 milliseconds"},
        {"turnaround negative", MonitorHeader, t + ",1,03,coordinates,5,5,0,,,ok,-0.1,",
         "the turnaround '-0.1' is not 0 to 60000 milliseconds"},
        {"turnaround a minute", MonitorHeader, t + ",1,03,coordinates,5,5,0,,,ok,60000,", ""},
        {"coordinate over 32 bits", WatchHeader, t + ",2147483648,0,0,,ok,",
         "the coordinates '2147483648,0,0' are not whole numbers"},
        {"coordinate under 32 bits", WatchHeader, t + ",0,-2147483649,0,,ok,",
         "the coordinates '0,-2147483649,0' are not whole numbers"},
        {"coordinates at the 32-bit ends", WatchHeader, t + ",2147483647,-2147483648,0,,ok,", ""},
        {"address 0 polled", MonitorHeader, t + ",0,03,coordinates,5,5,0,,,ok,2.5,",
         "the address '0' is not 1 to 247"},
        {"address 248", MonitorHeader, t + ",248,03,coordinates,5,5,0,,,ok,2.5,",
         "the address '248' is not 1 to 247"},
        {"address 247", MonitorHeader, t + ",247,03,coordinates,5,5,0,,,ok,2.5,", ""},
        {"broadcast to 0", MonitorHeader, t + ",0,10,,,,,,,broadcast,,", ""},
        {"broadcast to 5", MonitorHeader, t + ",5,10,,,,,,,broadcast,,",
         "the address '5' of a broadcast is not 0"},
        {"bad CRC of any byte", MonitorHeader, t + ",250,03,,,,,,,bad CRC,,", ""},
        {"exception 0", MonitorHeader, t + ",1,03,coordinates,,,,,,exception 0,2.5,",
         "the exception code 0 is not 1 to 255"},
        {"exception with a sign", MonitorHeader, t + ",1,03,coordinates,,,,,,exception +2,2.5,",
         "the status 'exception +2' is none of ours"},
        {"function not hex", MonitorHeader, t + ",1,zz,coordinates,5,5,0,,,ok,2.5,",
         "the function 'zz' is not two hex digits"},
        {"31 February", WatchHeader, "2026-02-31T12:00:00.000Z,5,5,0,,ok,",
         "the time '2026-02-31T12:00:00.000Z' is no day and time of the calendar from 1970 on"},
        {"29 February of 2025", WatchHeader, "2025-02-29T12:00:00.000Z,5,5,0,,ok,",
         "the time '2025-02-29T12:00:00.000Z' is no day"},
        {"29 February of 2024", WatchHeader, "2024-02-29T12:00:00.000Z,5,5,0,,ok,", ""},
        {"year 0000", WatchHeader, "0000-01-01T00:00:00.000Z,5,5,0,,ok,",
         "the time '0000-01-01T00:00:00.000Z' is no day"},
        {"1969", WatchHeader, "1969-12-31T23:59:59.999Z,5,5,0,,ok,",
         "the time '1969-12-31T23:59:59.999Z' is no day"},
        {"month 13", WatchHeader, "2026-13-01T12:00:00.000Z,5,5,0,,ok,",
         "the time '2026-13-01T12:00:00.000Z' is no day"},
        {"day 00", WatchHeader, "2026-03-00T12:00:00.000Z,5,5,0,,ok,",
         "the time '2026-03-00T12:00:00.000Z' is no day"},
        {"hour 24", WatchHeader, "2026-03-01T24:00:00.000Z,5,5,0,,ok,",
         "the time '2026-03-01T24:00:00.000Z' is no day"},
        {"minute 60", WatchHeader, "2026-03-01T12:60:00.000Z,5,5,0,,ok,",
         "the time '2026-03-01T12:60:00.000Z' is no day"},
        {"second 60", WatchHeader, "2026-03-01T12:00:60.000Z,5,5,0,,ok,",
         "the time '2026-03-01T12:00:60.000Z' is no day"},
        {"a sign in the year", WatchHeader, "+026-03-01T12:00:00.000Z,5,5,0,,ok,",
         "the time '+026-03-01T12:00:00.000Z' is not an ISO 8601 UTC time"},
    };
    for (const Bad &b : bad) {
        const bool monitor = b.header == MonitorHeader;
        const QByteArray rows = monitor ? monitorRows(20) : watchRows(20);
        const bool good = *b.why == '\0';
        QTest::newRow(b.name) << b.header + rows + b.row + "\n"
                              << qint64(0) << QByteArray() << 0
                              << (good ? QString() : QStringLiteral(":22: ") + b.why)
                              << (good ? 0 : 1);
    }
}

void TestCliReport::hostileCsv()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, zeros);
    QFETCH(QByteArray, tail);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, skipped);
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.csv"));
    const QString output = dir.filePath(QStringLiteral("out.html"));
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(head) == head.size());
        // ftruncate: a hole that takes no room on the disk and reads as zeros.
        QVERIFY2(file.resize(head.size() + zeros), qPrintable(file.errorString()));
        QVERIFY(file.seek(head.size() + zeros) && file.write(tail) == tail.size());
    }
    QCOMPARE(QFileInfo(input).size(), head.size() + zeros + tail.size());

    // What a report of a small file costs; the hostile one may cost little more.
    static qint64 smallPeakKiB = -1;
    if (smallPeakKiB < 0) {
        QTemporaryDir small;
        const QString csv = small.filePath(QStringLiteral("small.csv"));
        QFile file(csv);
        const QByteArray rows = WatchHeader + watchRows(20);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(rows) == rows.size());
        file.close();
        const MeasuredRun base =
            runCliMeasured({"report", csv, "-o", small.filePath(QStringLiteral("small.html"))},
                           small.path(), 120000);
        QVERIFY2(base.run.exitCode == 0, qPrintable(describe(base.run)));
        smallPeakKiB = base.peakKiB;
    }
    // Reading and hashing 1 GiB takes seconds natively, far more under the emulator.
    const MeasuredRun measured =
        runCliMeasured({"report", input, "-o", output}, dir.path(), 600000);
    const Run &run = measured.run;
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    // A file's gigabytes never come into memory: a row's few KiB do, and a 64 MiB allowance
    // covers what the allocator and the sanitizers' shadow add.
    constexpr qint64 AllowanceKiB = 64 * 1024;
    QVERIFY2(measured.peakKiB > 0 && measured.peakKiB <= smallPeakKiB + AllowanceKiB,
             qPrintable(QStringLiteral("peak %1 KiB, a small file's %2 KiB")
                            .arg(measured.peakKiB)
                            .arg(smallPeakKiB)));
    if (!message.isEmpty())
        QVERIFY2(run.err.contains(input + message), qPrintable(describe(run)));
    const QByteArray html = contentOf(output);
    if (skipped < 0) {
        QVERIFY(!QFile::exists(output));
        return;
    }
    QCOMPARE(attribute(html, QStringLiteral("data-status=\"skipped\"><th>[^<]*</th><td "
                                            "class=\"n\" data-count=\"(\\d+)\"")),
             skipped);
    // The report's SHA-256 is the whole file's, the hole and what follows it included, as
    // coreutils reckons it (native in every build: a GiB is quick there).
    const Run sum = runNative(QStringLiteral("sha256sum"), {input}, 300000);
    QVERIFY2(sum.exitCode == 0, qPrintable(describe(sum)));
    const QString digest = sum.out.section(QLatin1Char(' '), 0, 0);
    QCOMPARE(digest.size(), 64);
    QVERIFY2(html.contains("SHA-256 " + digest.toLatin1()), html.left(4000).constData());
}

// A CSV of several runs (continued with --append across restarts) and of holes in one run:
// each outage is a band at its times on the trace and on the line-health strip, breaks the
// trace, is no jump, and is counted in the verdict; each run's line is in the runs table.
void TestCliReport::runsAndOutages_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<qlonglong>("firstMs"); // the time axis: the first row and the last
    QTest::addColumn<qlonglong>("lastMs");
    QTest::addColumn<QList<qlonglong>>("outages"); // from, to, from, to, ...
    QTest::addColumn<QString>("verdict");          // what the verdict says of them
    QTest::addColumn<int>("jumps");
    QTest::addColumn<QStringList>("bauds"); // each run's; none: no runs table
    QTest::addColumn<QString>("line");      // the header's line, or "" not to check

    const qint64 t = DayStartMs;
    const auto line = [](int baud, int intervalMs) {
        return QStringLiteral("model=ЗЕМРА-А address=1 baud=%1 parity=none stop_bits=2 "
                              "port=/dev/ttyUSB0 interval_ms=%2 version=1.0")
            .arg(baud)
            .arg(intervalMs)
            .toUtf8();
    };
    const QByteArray w = WatchHeader, m = MonitorHeader;
    const QString at9600 = QStringLiteral("9600 Bd, parity none, 2 stop bits");
    QTest::newRow("one run") << w + watchRows(60, t, line(9600, 1000)) << t << t + 59000
                             << QList<qlonglong>{} << "" << 0 << QStringList{} << at9600;
    // Every 100 ms: five intervals are less than the floor of a second.
    QTest::newRow("a stall of a second is none")
        << w + watchRows(30, t, line(9600, 100), 100) + watchRows(30, t + 3900, {}, 100, 300) << t
        << t + 6800 << QList<qlonglong>{} << "" << 0 << QStringList{} << "";
    QTest::newRow("a hole of 1.5 s at 100 ms")
        << w + watchRows(30, t, line(9600, 100), 100) + watchRows(30, t + 4400, {}, 100, 300) << t
        << t + 7300 << QList<qlonglong>{t + 2900, t + 4400} << "1 outage, 2 s without polling" << 0
        << QStringList{} << "";
    QTest::newRow("five intervals of a second are none")
        << w + watchRows(30, t, line(9600, 1000)) + watchRows(30, t + 34000, {}, 1000, 300) << t
        << t + 63000 << QList<qlonglong>{} << "" << 0 << QStringList{} << "";
    QTest::newRow("a hole of 10 min in a run")
        << w + watchRows(30, t, line(9600, 1000)) + watchRows(30, t + 629000, {}, 1000, 300) << t
        << t + 658000 << QList<qlonglong>{t + 29000, t + 629000}
        << "1 outage, 10 min without polling" << 0 << QStringList{} << at9600;
    QTest::newRow("two runs 14 min apart")
        << w + watchRows(30, t, line(9600, 1000)) +
               watchRows(30, t + 869000, line(9600, 1000), 1000, 300)
        << t << t + 898000 << QList<qlonglong>{t + 29000, t + 869000}
        << "1 outage, 14 min without polling" << 0 << QStringList{"9600", "9600"} << at9600;
    QTest::newRow("restarted at another speed")
        << w + watchRows(30, t, line(9600, 1000)) +
               watchRows(30, t + 59000, line(19200, 500), 500, 300)
        << t << t + 73500 << QList<qlonglong>{t + 29000, t + 59000}
        << "1 outage, 30 s without polling" << 0 << QStringList{"9600", "19200"}
        << at9600 + " → 19200 Bd, parity none, 2 stop bits";
    QTest::newRow("three runs and a hole")
        << w + watchRows(20, t, line(9600, 1000)) +
               watchRows(10, t + 139000, line(9600, 1000), 1000, 200) +
               watchRows(10, t + 208000, {}, 1000, 300) +
               watchRows(20, t + 937000, line(9600, 1000), 1000, 400)
        << t << t + 956000
        << QList<qlonglong>{t + 19000, t + 139000, t + 148000, t + 208000, t + 217000, t + 937000}
        << "3 outages, 15 min without polling" << 0 << QStringList{"9600", "9600", "9600"}
        << at9600;
    // The axis moved 100,000 counts while nobody looked: no jump. The same change from one
    // poll to the next is one.
    QTest::newRow("a change across a restart")
        << w + watchRows(30, t, line(9600, 1000)) +
               watchRows(30, t + 89000, line(9600, 1000), 1000, 100000)
        << t << t + 118000 << QList<qlonglong>{t + 29000, t + 89000}
        << "1 outage, 1 min without polling" << 0 << QStringList{"9600", "9600"} << at9600;
    QTest::newRow("the same change in one run")
        << w + watchRows(30, t, line(9600, 1000)) + watchRows(30, t + 30000, {}, 1000, 100000) << t
        << t + 59000 << QList<qlonglong>{} << "" << 1 << QStringList{} << at9600;
    // monitor has no interval: the master's own pace, the median gap, sets the measure.
    QTest::newRow("monitor: every 200 ms, a hole of 3 s")
        << m + monitorRows(30, t, "2.5", 200) + monitorRows(30, t + 8800, "2.5", 200) << t
        << t + 14600 << QList<qlonglong>{t + 5800, t + 8800} << "1 outage, 3 s without polling" << 0
        << QStringList{} << "";
    QTest::newRow("monitor: every 2 s, a gap of 6 s is none")
        << m + monitorRows(20, t, "2.5", 2000) + monitorRows(20, t + 44000, "2.5", 2000) << t
        << t + 82000 << QList<qlonglong>{} << "" << 0 << QStringList{} << "";
    // A mean gap would take the hole itself for the pace, and miss it among a few rows.
    QTest::newRow("monitor: a few exchanges around a hole")
        << m + monitorRows(3, t, "2.5", 2000) + monitorRows(3, t + 64000, "2.5", 2000) << t
        << t + 68000 << QList<qlonglong>{t + 4000, t + 64000} << "1 outage, 1 min without polling"
        << 0 << QStringList{} << "";
    QTest::newRow("monitor: every 2 s, a gap of 12 s")
        << m + monitorRows(20, t, "2.5", 2000) + monitorRows(20, t + 50000, "2.5", 2000) << t
        << t + 88000 << QList<qlonglong>{t + 38000, t + 50000} << "1 outage, 12 s without polling"
        << 0 << QStringList{} << "";
}

namespace {

// The SVG element of id in html, whole.
QString svgOf(const QString &html, const QString &id)
{
    const auto m = QRegularExpression(QStringLiteral("<svg [^>]*id=\"%1\".*?</svg>").arg(id),
                                      QRegularExpression::DotMatchesEverythingOption)
                       .match(html);
    return m.captured(0);
}

} // namespace

void TestCliReport::runsAndOutages()
{
    QFETCH(QByteArray, csv);
    QFETCH(qlonglong, firstMs);
    QFETCH(qlonglong, lastMs);
    QFETCH(QList<qlonglong>, outages);
    QFETCH(QString, verdict);
    QFETCH(int, jumps);
    QFETCH(QStringList, bauds);
    QFETCH(QString, line);
    QTemporaryDir dir;
    const Run run = reportOf(dir, csv);
    const QString output = dir.filePath(QStringLiteral("out.html"));
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QString html = QString::fromUtf8(contentOf(output));
    const QByteArray bytes = html.toUtf8();

    // The verdict counts them, and is sound only without them (and without a jump).
    const int count = int(outages.size() / 2);
    qint64 withoutMs = 0;
    for (int i = 0; i < count; ++i)
        withoutMs += outages[2 * i + 1] - outages[2 * i];
    QCOMPARE(attribute(bytes, QStringLiteral("id=\"verdict\"[^>]*data-outages=\"(\\d+)\"")), count);
    QCOMPARE(attribute(bytes, QStringLiteral("id=\"verdict\"[^>]*data-outage-ms=\"(\\d+)\"")),
             int(withoutMs));
    QCOMPARE(attribute(bytes, QStringLiteral("id=\"verdict\"[^>]*data-jumps=\"(\\d+)\"")), jumps);
    QCOMPARE(attribute(bytes, QStringLiteral("id=\"verdict\"[^>]*data-sound=\"(\\d+)\"")),
             count == 0 && jumps == 0 ? 1 : 0);
    const QString said =
        QRegularExpression(QStringLiteral("id=\"verdict\"[^>]*>([^<]*)<")).match(html).captured(1);
    if (verdict.isEmpty())
        QVERIFY2(!said.contains(QLatin1String("outage")), qPrintable(said));
    else
        QVERIFY2(said.contains(verdict), qPrintable(said));

    // On both plots a band from each outage's last row to its next, where the time axis puts
    // those times in the frame.
    for (const QString &id : {QStringLiteral("trace-1"), QStringLiteral("health-1")}) {
        const QString svg = svgOf(html, id);
        QVERIFY2(!svg.isEmpty(), qPrintable(id));
        const auto frame =
            QRegularExpression(QStringLiteral("<rect x=\"(\\d+)\" y=\"\\d+\" width=\"(\\d+)\" "
                                              "height=\"\\d+\" fill=\"none\" stroke=\"#888\"/>"))
                .match(svg);
        QVERIFY2(frame.hasMatch(), qPrintable(svg.left(600)));
        const double left = frame.captured(1).toDouble(), width = frame.captured(2).toDouble();
        const auto xOf = [&](qint64 ms) {
            return left + double(ms - firstMs) / double(lastMs - firstMs) * width;
        };
        static const QRegularExpression band(
            QStringLiteral("<rect class=\"band\" data-from=\"(\\d+)\" data-to=\"(\\d+)\" "
                           "x=\"([\\d.]+)\" y=\"\\d+\" width=\"([\\d.]+)\""));
        int i = 0;
        for (auto it = band.globalMatch(svg); it.hasNext(); ++i) {
            const auto b = it.next();
            QVERIFY2(i < count, qPrintable(id + ": more bands than outages"));
            const qint64 from = outages[2 * i], to = outages[2 * i + 1];
            QCOMPARE(b.captured(1).toLongLong(), from);
            QCOMPARE(b.captured(2).toLongLong(), to);
            // The SVG has its coordinates to a tenth of a pixel.
            QVERIFY2(
                std::abs(b.captured(3).toDouble() - xOf(from)) <= 0.1,
                qPrintable(
                    QStringLiteral("%1: x %2, expected %3").arg(id, b.captured(3)).arg(xOf(from))));
            QVERIFY2(std::abs(b.captured(4).toDouble() - std::max(1.0, xOf(to) - xOf(from))) <= 0.1,
                     qPrintable(QStringLiteral("%1: width %2, expected %3")
                                    .arg(id, b.captured(4))
                                    .arg(xOf(to) - xOf(from))));
        }
        QCOMPARE(i, count);
    }
    // The trace breaks at each outage: a new subpath after it.
    const auto path =
        QRegularExpression(QStringLiteral("data-series=\"absolute\"[^>]* d=\"([^\"]*)\""))
            .match(svgOf(html, QStringLiteral("trace-1")));
    QVERIFY(path.hasMatch());
    QCOMPARE(int(path.captured(1).count(QLatin1Char('M'))), count + 1);

    // Each run's line; one run needs no table.
    QStringList runBauds;
    static const QRegularExpression runRow(
        QStringLiteral("<tr class=\"run\"[^>]*data-baud=\"(\\d*)\""));
    for (auto it = runRow.globalMatch(html); it.hasNext();)
        runBauds << it.next().captured(1);
    QCOMPARE(runBauds, bauds);
    QCOMPARE(attribute(bytes, QStringLiteral("id=\"runs\" data-runs=\"(\\d+)\"")),
             bauds.isEmpty() ? -1 : int(bauds.size()));
    if (!line.isEmpty())
        QCOMPARE(QRegularExpression(QStringLiteral("<tr id=\"h-line\"><th>[^<]*</th><td>([^<]*)<"))
                     .match(html)
                     .captured(1),
                 line);
}

// Under a Russian locale every word of the report is Russian: no English text between the
// tags outside numbers, times, names and the hash.
void TestCliReport::russianReport()
{
    QTemporaryDir dir;
    QByteArray csv = "time,address,function,request,absolute,relative,ref,captured,settings,"
                     "status,turnaround_ms,line\n";
    const char *statuses[] = {
        "ok",           "no answer",      "bad CRC",  "exception 2", "other address 3",
        "wrong length", "unasked answer", "broadcast"};
    // monitor writes a broadcast to address 0.
    for (int i = 0; i < 40; ++i)
        csv += QStringLiteral("2026-03-01T12:00:%1.000Z,%6,03,coordinates,%2,%2,0,,,%3,%4,%5\n")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(i == 20 ? 900000 : i)
                   .arg(QLatin1String(statuses[i % 8]))
                   .arg(1.5 + i % 3)
                   .arg(i == 0 ? QStringLiteral("model=ЗЕМРА-А baud=9600 parity=none "
                                                "stop_bits=2 port=/dev/ttyUSB0 version=1.0")
                               : QString())
                   .arg(i % 8 == 7 ? 0 : 1)
                   .toUtf8();
    const Run run = reportOf(dir, csv, programEnvironment({QStringLiteral("LANG=ru_RU.UTF-8")}));
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QString html = QString::fromUtf8(contentOf(dir.filePath(QStringLiteral("out.html"))));
    QVERIFY(html.contains(QLatin1String("<html lang=\"ru\">")));
    html.remove(QRegularExpression(QStringLiteral("<style>.*</style>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    html.remove(QRegularExpression(QStringLiteral("<code>[^<]*</code>")));
    // The text between tags, and the titles' text.
    QStringList english;
    static const QRegularExpression text(QStringLiteral(">([^<]+)<"));
    for (auto it = text.globalMatch(html); it.hasNext();) {
        QString words = it.next().captured(1);
        // What is no language: the port, the file, the program, the units' numbers.
        words.remove(QRegularExpression(
            QStringLiteral("/dev/\\S+|in\\.csv|zemra-cli|UTC|SHA-256|CSV|CRC|p99|ЗЕМРА-\\S")));
        if (words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}"))))
            english << words;
    }
    QVERIFY2(english.isEmpty(), qPrintable(english.join(QLatin1String(" | "))));
}

// A report that could not be written at the end is refused before the run begins.
void TestCliReport::reportFolderMissing()
{
    SimBus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("gone/report.html"));
    const Run run = runCli({"watch", bus.line.masterPath(), "--count", "1", "--report", report});
    QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
    QVERIFY2(run.err.contains("--report: cannot write " + report + ": no folder"),
             qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
}

ZEMRA_TEST_GUILESS_MAIN_PRIVATE_PORTS(TestCliReport)

#include "tst_cli_report.moc"
