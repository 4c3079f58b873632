// The commissioning report: made by watch and monitor at the end of a run against the
// simulator, made again later from the run's CSV, and opened in headless Chromium, which
// takes a screenshot, prints a PDF and hands back the DOM whose counts must be the CSV's.
// Bad CSVs get a message naming the line, and a report only for a mostly valid file.

#include "childprogram.h"
#include "portmain.h"
#include "prerequisite.h"
#include "simbus.h"
#include "simprocess.h"
#include "speedline.h"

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

#include <unistd.h>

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
    ZEMRA_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty(),
                  QStringLiteral("mbpoll is not installed"));
    SimBus bus(1, 0, TapLatencyMs);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "12345"}),
             qPrintable(bus.sims[0].errorString()));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("bus.csv"));
    const QString html = dir.filePath(QStringLiteral("bus.html"));
    ChildProgram monitor;
    QVERIFY(monitor.start(QStringLiteral(ZEMRA_CLI),
                          {"monitor", bus.line.tapPath(), "--csv", csv, "--report", html}));
    // mbpoll polls once a run, again and again, until the CSV holds a few timed exchanges.
    QProcess master;
    const QDeadlineTimer limit(60000);
    // Rows with a turnaround: the field before the last (the line's) is not empty.
    const auto timed = [&csv] {
        int n = 0;
        for (const QByteArray &row : contentOf(csv).split('\n'))
            n += row.count(',') > 2 && !row.split(',').at(10).isEmpty() ? 1 : 0;
        return n;
    };
    while (timed() < 3 && !limit.hasExpired()) {
        if (master.state() == QProcess::NotRunning) {
            master.start(QStringLiteral("mbpoll"),
                         {"-m",   "rtu", "-a", "1",  "-b", "9600", "-P",
                          "none", "-s",  "2",  "-0", "-r", "0",    "-o",
                          "0.5",  "-t",  "4",  "-c", "6",  "-1",   bus.line.masterPath()});
        }
        QTest::qWait(50);
    }
    master.waitForFinished(30000);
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
    const QString input = dir.filePath(QStringLiteral("in.csv"));
    const QString output = dir.filePath(QStringLiteral("out.html"));
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size());
    }
    const Run run = runCli({"report", input, "-o", output});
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

// Under a Russian locale every word of the report is Russian: no English text between the
// tags outside numbers, times, names and the hash.
void TestCliReport::russianReport()
{
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.csv"));
    const QString output = dir.filePath(QStringLiteral("out.html"));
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
    {
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size());
    }
    const Run run = runCli({"report", input, "-o", output}, 120000,
                           programEnvironment({QStringLiteral("LANG=ru_RU.UTF-8")}));
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QString html = QString::fromUtf8(contentOf(output));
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
