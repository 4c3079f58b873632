// Where zemra-cli's results go, and what it says when they cannot: the CSV of watch and
// monitor on a disk that fills up and on /dev/full, an existing file refused unless
// appended to or replaced, stdout that cannot be written, each row timed at its own request,
// and the Prometheus textfile as promtool reads it. The real program against zemra-sim on a
// line of pseudo-terminals; mbpoll is the master that monitor overhears.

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
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <optional>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Target
{
    SmallDisk,    // --csv on a 64 KiB tmpfs that is nearly full
    DevFull,      // --csv /dev/full --force
    StdoutDevFull // watch's CSV on stdout, which is /dev/full
};

constexpr int TapLatencyMs = 16;

// zemra-cli with its stdout on a file (/dev/full), or on the pipe when stdoutFile is empty.
Run runCliInto(const QStringList &args, const QString &stdoutFile)
{
    ChildProgram program;
    if (!stdoutFile.isEmpty())
        program.process.setStandardOutputFile(stdoutFile);
    startCli(program, args);
    return program.finish(120000);
}

// mbpoll polling the coordinates of address 1 every 50 ms.
MbpollPoll masterPoll(const QString &port)
{
    MbpollPoll poll;
    poll.port = port;
    poll.timeoutSeconds = QStringLiteral("0.2");
    poll.intervalMs = 50;
    return poll;
}

// zemra-cli monitor with args while mbpoll polls at masterPort, until heard(monitor) holds or
// timeoutMs has passed; then Ctrl+C. Whether it listened and heard goes to wasHeard.
template <typename Heard>
Run monitorWhilePolled(const QStringList &args, const QString &masterPort, Heard heard,
                       int timeoutMs, bool &wasHeard)
{
    ChildProgram monitor;
    MbpollMaster master;
    wasHeard = startCli(monitor, args) && monitor.waitForErr("listening on", 60000) &&
               master.start(masterPoll(masterPort)) &&
               monitor.waitFor([&] { return heard(monitor); }, timeoutMs);
    master.stop();
    return monitor.interrupt();
}

// A tmpfs of 64 KiB, private to this process's namespace, filled but for one page.
struct SmallDisk
{
    QTemporaryDir dir;
    bool mounted = false;
    QString problem;

    SmallDisk()
    {
        const QByteArray path = QFile::encodeName(dir.path());
        if (::mount("zemra-small-disk", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=64k") != 0) {
            problem = QStringLiteral("mount tmpfs: %1").arg(qt_error_string(errno));
            return;
        }
        mounted = true;
        QFile filler(dir.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly) || filler.write(QByteArray(60 * 1024, 'x')) < 0)
            problem = filler.errorString();
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString filePath(const QString &name) const { return dir.filePath(name); }
};

QStringList rowsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "12 of 40 observations not written": the two counts.
std::optional<std::pair<int, int>> unwritten(const QString &err)
{
    static const QRegularExpression summary(
        QStringLiteral(R"((\d+) of (\d+) observations not written)"));
    const auto m = summary.match(err);
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1).toInt(), m.captured(2).toInt());
}

// The report that 'zemra-cli report' makes of a CSV: every row read, none skipped.
struct CsvReadBack
{
    Run run;
    qint64 exchanges = -1;
    qint64 skipped = -1;
};

// A report's counts of all exchanges and of skipped CSV lines, into back.
void readCounts(const QString &html, CsvReadBack &back)
{
    static const QRegularExpression count(
        QStringLiteral(R"re(data-status="(total|skipped)"><th>[^<]*</th><td class="n" )re"
                       R"re(data-count="(\d+)")re"));
    for (auto it = count.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        (m.captured(1) == QLatin1String("total") ? back.exchanges : back.skipped) =
            m.captured(2).toLongLong();
    }
}

CsvReadBack readBack(const QString &csv)
{
    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("report.html"));
    CsvReadBack back;
    back.run = runCli({"report", csv, "-o", html});
    readCounts(QString::fromUtf8(contentOf(html)), back);
    return back;
}

// "log.csv: 12 rows not written from T1 to T2, while the disk had no room": the gaps the
// summary names, their times in milliseconds since the epoch.
struct NamedGap
{
    int rows = 0;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
};

QVector<NamedGap> gapsNamed(const QString &err, const QString &name, const QString &ending)
{
    const QRegularExpression gap(
        QRegularExpression::escape(name) +
            QStringLiteral(R"(: (\d+) rows not written from (\S+) to (\S+), )") +
            QRegularExpression::escape(ending) + QLatin1Char('$'),
        QRegularExpression::MultilineOption);
    QVector<NamedGap> gaps;
    for (auto it = gap.globalMatch(err); it.hasNext();) {
        const auto m = it.next();
        gaps.push_back(
            {m.captured(1).toInt(),
             QDateTime::fromString(m.captured(2), Qt::ISODateWithMs).toMSecsSinceEpoch(),
             QDateTime::fromString(m.captured(3), Qt::ISODateWithMs).toMSecsSinceEpoch()});
    }
    return gaps;
}

qint64 rowMs(const QString &row)
{
    return QDateTime::fromString(row.section(QLatin1Char(','), 0, 0), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

QString promtool()
{
    return QStandardPaths::findExecutable(QStringLiteral("promtool"));
}

} // namespace

Q_DECLARE_METATYPE(Target)

class TestCliOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void csvThatCannotBeWritten_data();
    void csvThatCannotBeWritten();
    void csvGapWhileTheDiskIsFull_data();
    void csvGapWhileTheDiskIsFull();
    void reportOnAFullDisk();
    void existingCsvFile_data();
    void existingCsvFile();
    void appendToCsv_data();
    void appendToCsv();
    void stdoutThatCannotBeWritten_data();
    void stdoutThatCannotBeWritten();
    void rowsTimedAtTheirRequest_data();
    void rowsTimedAtTheirRequest();
    void metricsFile_data();
    void metricsFile();
};

void TestCliOutput::initTestCase()
{
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no zemra-sim (ZEMRA_SIM)"));
}

void TestCliOutput::csvThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Target>("target");

    QTest::newRow("watch, the disk fills up") << "watch" << Target::SmallDisk;
    QTest::newRow("watch, /dev/full") << "watch" << Target::DevFull;
    QTest::newRow("watch, stdout is /dev/full") << "watch" << Target::StdoutDevFull;
    QTest::newRow("monitor, the disk fills up") << "monitor" << Target::SmallDisk;
    QTest::newRow("monitor, /dev/full") << "monitor" << Target::DevFull;
}

// The run goes on when its CSV cannot be written: it says so once, and at the end counts
// every row that did not reach the file, exit 4. Rows in the file are whole.
void TestCliOutput::csvThatCannotBeWritten()
{
    QFETCH(QString, command);
    QFETCH(Target, target);
    const bool monitor = command == QLatin1String("monitor");
    if (monitor)
        ZEMRA_REQUIRE(mbpollInstalled(), QStringLiteral("no mbpoll (the Debian package mbpoll)"));
    std::optional<SmallDisk> disk;
    QString csv;
    if (target == Target::SmallDisk) {
        ZEMRA_REQUIRE(VirtualSerialPort::available(), QStringLiteral("a tmpfs of its own: ") +
                                                          VirtualSerialPort::unavailableReason());
        disk.emplace();
        QVERIFY2(disk->problem.isEmpty(), qPrintable(disk->problem));
        csv = disk->filePath(QStringLiteral("log.csv"));
    } else if (target == Target::DevFull) {
        csv = QStringLiteral("/dev/full");
    }

    SimBus bus(1, 0, monitor ? TapLatencyMs : -1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "9"}), qPrintable(bus.sims[0].errorString()));
    QStringList args{command, monitor ? bus.line.tapPath() : bus.line.masterPath()};
    if (!csv.isEmpty())
        args << "--csv" << csv << "--force";

    // About 110 rows of watch fill the page left on the small disk, about 70 of monitor.
    const int polls = target == Target::SmallDisk ? 160 : 10;
    const QString name = csv.isEmpty() ? QStringLiteral("stdout") : csv;
    const QString once = name + QStringLiteral(": cannot write: No space left on device");
    Run run;
    int produced = 0;
    if (!monitor) {
        run = runCliInto(args + QStringList{"--interval", "50", "--count", QString::number(polls)},
                         target == Target::StdoutDevFull ? QStringLiteral("/dev/full") : QString());
        produced = polls;
    } else {
        // Until the failure, and some exchanges after it that are not written either.
        int linesAtFailure = -1;
        const auto failedAndMore = [&](const ChildProgram &cli) {
            if (linesAtFailure < 0 && cli.err.contains(once.toUtf8()))
                linesAtFailure = cli.lines();
            return linesAtFailure >= 0 && cli.lines() >= linesAtFailure + 5;
        };
        bool heard = false;
        run = monitorWhilePolled(args, bus.line.masterPath(), failedAndMore, 120000, heard);
        QVERIFY2(heard, qPrintable(describe(run)));
        produced = run.out.count(QLatin1Char('\n'));
    }

    QVERIFY2(run.exitCode == 4, qPrintable(describe(run)));
    QVERIFY2(run.err.count(once) == 1 && run.err.count(QLatin1String("cannot write")) == 1,
             qPrintable(run.err));
    const auto counts = unwritten(run.err);
    QVERIFY2(counts, qPrintable(run.err));
    QCOMPARE(counts->second, produced);
    // The summary names the output and why it failed, beside the counts.
    QVERIFY2(run.err.contains(name + QStringLiteral(": No space left on device; ")),
             qPrintable(run.err));
    // The disk never had room again: one gap, open at the end, of every row lost.
    const QVector<NamedGap> open =
        gapsNamed(run.err, name, QStringLiteral("the disk without room until the end"));
    QVERIFY2(open.size() == 1 && open[0].rows == counts->first, qPrintable(run.err));

    int written = 0;
    if (target == Target::SmallDisk) {
        const QByteArray content = contentOf(csv);
        // A row cut off by the full disk is taken back out.
        QVERIFY2(content.endsWith('\n'), content.right(200).constData());
        QStringList rows = rowsOf(csv);
        QVERIFY(!rows.isEmpty());
        const int commas = rows.takeFirst().count(QLatin1Char(','));
        for (const QString &row : rows)
            QVERIFY2(row.count(QLatin1Char(',')) == commas &&
                         QDateTime::fromString(row.section(',', 0, 0), Qt::ISODateWithMs).isValid(),
                     qPrintable(row));
        written = rows.size();
        QVERIFY2(written > 0 && written < produced, qPrintable(describe(run)));
    }
    QCOMPARE(counts->first, produced - written);
    if (!monitor)
        QVERIFY2(run.err.contains(QStringLiteral("%1 packets, ").arg(polls)), qPrintable(run.err));
}

void TestCliOutput::csvGapWhileTheDiskIsFull_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("watch") << "watch";
    QTest::newRow("monitor") << "monitor";
}

// A full disk is a gap in the CSV, not its end: the run goes on, the rows meanwhile are
// counted as lost, and once room is made they are written again, whole. The gap is named
// with the times of its first and last lost rows in the summary, in the metrics and in the
// run's report, which is still written at the end onto the same disk. Rows written and rows
// lost are every exchange the simulator was asked; exit 4 still says that rows were lost.
void TestCliOutput::csvGapWhileTheDiskIsFull()
{
    QFETCH(QString, command);
    const bool monitor = command == QLatin1String("monitor");
    ZEMRA_REQUIRE(VirtualSerialPort::available(),
                  QStringLiteral("a tmpfs of its own: ") + VirtualSerialPort::unavailableReason());
    ZEMRA_REQUIRE(!promtool().isEmpty(),
                  QStringLiteral("no promtool (the Debian package prometheus)"));
    if (monitor)
        ZEMRA_REQUIRE(mbpollInstalled(), QStringLiteral("no mbpoll (the Debian package mbpoll)"));
    SmallDisk disk;
    QVERIFY2(disk.problem.isEmpty(), qPrintable(disk.problem));
    const QString csv = disk.filePath(QStringLiteral("log.csv"));
    const QString report = disk.filePath(QStringLiteral("run.html"));
    QTemporaryDir elsewhere;
    const QString metrics = elsewhere.filePath(QStringLiteral("zemra.prom"));

    SimBus bus(1, 0, monitor ? TapLatencyMs : -1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "9"}), qPrintable(bus.sims[0].errorString()));
    const QString port = monitor ? bus.line.tapPath() : bus.line.masterPath();
    QStringList args{command, port, "--csv", csv, "--report", report, "--metrics", metrics};
    if (!monitor)
        args << "--interval"
             << "50"
             << "--turnaround"
             << "2000"
             << "--trace";

    // watch: the sends its --trace shows; monitor: the exchanges it prints.
    static const QRegularExpression sent(QStringLiteral(R"(^ *(\d+\.\d{3}) ms > )"),
                                         QRegularExpression::MultilineOption);
    ChildProgram program;
    const auto exchanges = [&] {
        return monitor ? program.lines() : int(program.err.count(" ms > "));
    };
    startCli(program, args);
    MbpollMaster master;
    if (monitor) {
        QVERIFY2(program.waitForErr("listening on", 60000), program.err.constData());
        QVERIFY2(master.start(masterPoll(bus.line.masterPath())), qPrintable(master.errorString()));
    }
    const QByteArray full = csv.toUtf8() + ": cannot write: No space left on device";
    // About 110 rows of watch fill the page left, about 70 of monitor; then a few exchanges
    // without room, room made, the rows written again, and a few more.
    int mark = -1;
    const auto after = [&](const QByteArray &text) {
        return [&, text] {
            if (mark < 0 && program.err.contains(text))
                mark = exchanges();
            return mark >= 0 && exchanges() >= mark + 10;
        };
    };
    bool seen = program.waitFor(after(full), 120000);
    QVERIFY2(seen, program.err.right(2000).constData());
    QVERIFY(QFile::remove(disk.filePath(QStringLiteral("filler"))));
    mark = -1;
    // The next try is at most CsvRetryEvery (3 s) away.
    seen = program.waitFor(after(csv.toUtf8() + ": writing again; "), 60000);
    QVERIFY2(seen, program.err.right(2000).constData());
    if (monitor) {
        master.stop();
        const int asked = int(settledRequests(bus.sims[0]).size());
        QVERIFY(program.waitForLines(asked, 60000));
    }
    const Run run = program.interrupt(60000);
    QVERIFY2(run.exitCode == 4, qPrintable(describe(run)));
    const int asked = int(settledRequests(bus.sims[0]).size());

    // Every exchange is a row or a row counted as lost, in one gap.
    const auto counts = unwritten(run.err);
    QVERIFY2(counts, qPrintable(run.err));
    QCOMPARE(counts->second, asked);
    QStringList rows = rowsOf(csv);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.takeFirst(),
             monitor ? QStringLiteral("time,address,function,request,absolute,relative,ref,"
                                      "captured,settings,status,turnaround_ms,line")
                     : QStringLiteral("time,absolute,relative,ref,captured,status,line"));
    QVERIFY2(contentOf(csv).endsWith('\n'), contentOf(csv).right(200).constData());
    const int lost = counts->first;
    QCOMPARE(rows.size() + lost, asked);
    const QVector<NamedGap> gaps =
        gapsNamed(run.err, csv, QStringLiteral("while the disk had no room"));
    QVERIFY2(gaps.size() == 1 && gaps[0].rows == lost && lost >= 10, qPrintable(run.err));
    QVERIFY2(run.err.count(QLatin1String("cannot write")) == 1 &&
                 run.err.count(QLatin1String("writing again")) == 1,
             qPrintable(run.err));
    // Whole rows of the fixed device (a loaded machine may miss an answer), the run's line on
    // the first only.
    const QString fields =
        monitor ? QStringLiteral(R"(1,03,coordinates,(9,9,0,,,ok,(\d+\.\d)?|,,,,,no answer,))")
                : QStringLiteral("(9,9,0,,ok|,,,no,ok|,,,,no answer)");
    for (int i = 0; i < rows.size(); ++i) {
        const QRegularExpression whole(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,%1,%2$)")
                .arg(fields, i == 0 ? QStringLiteral("model=[^,]+") : QString()));
        QVERIFY2(whole.match(rows[i]).hasMatch(), qPrintable(rows[i]));
    }

    // The gap's times are those of its first and last lost exchanges: it lies between the
    // rows around it, and the exchanges before it are the rows before it.
    const NamedGap gap = gaps[0];
    int k = 0;
    while (k < rows.size() && rowMs(rows[k]) < gap.firstMs)
        ++k;
    QVERIFY2(k > 0 && k < rows.size() && rowMs(rows[k]) > gap.lastMs && gap.firstMs <= gap.lastMs,
             qPrintable(run.err));
    if (monitor) {
        // monitor prints every exchange with the time the CSV writes: the lost ones are the
        // printed lines k to k + lost - 1, to the millisecond.
        const QStringList printed = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), asked);
        const auto printedMs = [&](int i) {
            return QDateTime::fromString(printed[i].section(QLatin1Char(' '), 0, 0),
                                         Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
        };
        QCOMPARE(printedMs(k), gap.firstMs);
        QCOMPARE(printedMs(k + lost - 1), gap.lastMs);
        QCOMPARE(printedMs(k + lost), rowMs(rows[k]));
        QCOMPARE(printedMs(k - 1), rowMs(rows[k - 1]));
    } else {
        // watch times a row at its request's send, as --trace shows it.
        constexpr double MarginMs = 12;
        QVector<double> sentMs;
        for (auto it = sent.globalMatch(run.err); it.hasNext();)
            sentMs << it.next().captured(1).toDouble();
        QCOMPARE(sentMs.size(), asked);
        const qint64 startMs = rowMs(rows[0]);
        const auto near = [&](qint64 wallMs, int exchange) {
            return qAbs(double(wallMs - startMs) - (sentMs[exchange] - sentMs[0])) <= MarginMs;
        };
        QVERIFY2(near(gap.firstMs, k) && near(gap.lastMs, k + lost - 1) &&
                     near(rowMs(rows[k]), k + lost) && near(rowMs(rows[k - 1]), k - 1),
                 qPrintable(run.err.right(3000)));
    }

    // The metrics count the lost rows, as promtool accepts them.
    QProcess check;
    check.setStandardInputFile(metrics);
    check.start(promtool(), {"check", "metrics"});
    QVERIFY(check.waitForFinished(60000));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardError().constData());
    QString busName = port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port;
    const QString counter =
        QStringLiteral("zemra_csv_rows_lost_total{bus=\"%1\"} %2\n").arg(busName).arg(lost);
    QVERIFY2(QString::fromUtf8(contentOf(metrics)).contains(counter), qPrintable(counter));

    // The run's report, on the same disk, lists the gap; the CSV read back has every row.
    const QString html = QString::fromUtf8(contentOf(report));
    QVERIFY2(
        html.contains(QStringLiteral("id=\"csv-gaps\" data-gaps=\"1\" data-rows=\"%1\"").arg(lost)),
        qPrintable(html.left(300)));
    // The run's report counts every exchange, those the CSV lost too.
    CsvReadBack ofRun;
    readCounts(html, ofRun);
    QCOMPARE(ofRun.exchanges, qint64(asked));
    const CsvReadBack read = readBack(csv);
    QVERIFY2(read.run.exitCode == 0 && read.run.err.isEmpty(), qPrintable(describe(read.run)));
    QCOMPARE(read.skipped, 0);
    QCOMPARE(read.exchanges, qint64(rows.size()));
}

// A report that finds no room at the end is said to be lost, and the report already there
// stays: never an empty file in its place, never silence.
void TestCliOutput::reportOnAFullDisk()
{
    ZEMRA_REQUIRE(VirtualSerialPort::available(),
                  QStringLiteral("a tmpfs of its own: ") + VirtualSerialPort::unavailableReason());
    SmallDisk disk;
    QVERIFY2(disk.problem.isEmpty(), qPrintable(disk.problem));
    const QString report = disk.filePath(QStringLiteral("run.html"));
    const QByteArray earlier = "<!DOCTYPE html>\n<p>the report of an earlier run</p>\n";
    {
        QFile file(report);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
    }
    SimBus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed"}), qPrintable(bus.sims[0].errorString()));
    // The report is some 15 KB, the disk has a page left.
    const Run run = runCli({"watch", bus.line.masterPath(), "--interval", "50", "--count", "4",
                            "--turnaround", "2000", "--report", report});
    QVERIFY2(run.exitCode == 4, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(
                 QStringLiteral("cannot write the report %1: No space left on device").arg(report)),
             qPrintable(run.err));
    QCOMPARE(contentOf(report), earlier);
    QCOMPARE(QDir(disk.dir.path()).entryList(QDir::Files), (QStringList{"filler", "run.html"}));
}

void TestCliOutput::existingCsvFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("before"); // null: no file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("kept"); // what stays at the file's start
    QTest::addColumn<bool>("header");     // a header after what is kept

    const QByteArray old = "time,absolute,relative,ref,captured,status\n"
                           "2026-03-01T12:00:00.125Z,1,1,0,,ok\n";
    QTest::newRow("a new file") << "watch" << QStringList{} << QByteArray() << 0 << QByteArray()
                                << true;
    QTest::newRow("an existing file refused")
        << "watch" << QStringList{} << old << 2 << old << false;
    QTest::newRow("--append adds rows, no second header")
        << "watch" << QStringList{"--append"} << old << 0 << old << false;
    QTest::newRow("--append to an empty file writes the header")
        << "watch" << QStringList{"--append"} << QByteArray("") << 0 << QByteArray() << true;
    QTest::newRow("--force replaces")
        << "watch" << QStringList{"--force"} << old << 0 << QByteArray() << true;
    QTest::newRow("monitor refuses an existing file too")
        << "monitor" << QStringList{} << old << 2 << old << false;
}

void TestCliOutput::existingCsvFile()
{
    QFETCH(QString, command);
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, before);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, kept);
    QFETCH(bool, header);
    const bool monitor = command == QLatin1String("monitor");

    SimBus bus(1, 0, monitor ? TapLatencyMs : -1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "9"}), qPrintable(bus.sims[0].errorString()));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    if (!before.isNull()) {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    constexpr int Polls = 3;
    const Run run = runCli(
        QStringList{command, monitor ? bus.line.tapPath() : bus.line.masterPath(), "--csv", csv} +
        flags +
        (monitor ? QStringList{}
                 : QStringList{"--interval", "50", "--count", QString::number(Polls),
                               "--turnaround", "2000"}));
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    const QByteArray after = contentOf(csv);
    if (exitCode == 2) {
        QVERIFY2(run.err.contains(csv + " exists; add --append to add rows to it, or --force to "
                                        "replace it"),
                 qPrintable(run.err));
        QCOMPARE(after, before);
        return;
    }
    QVERIFY2(after.startsWith(kept), after.constData());
    QStringList rows =
        QString::fromUtf8(after.mid(kept.size())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (header)
        QCOMPARE(rows.takeFirst(),
                 QStringLiteral("time,absolute,relative,ref,captured,status,line"));
    QCOMPARE(rows.size(), Polls);
    // The rows of this run, whatever the loaded machine made of the exchanges; rows added to
    // a file of an older zemra-cli keep its columns, without the line.
    const int commas = header ? 6 : 5;
    for (const QString &row : rows)
        QVERIFY2(row.count(QLatin1Char(',')) == commas &&
                     QDateTime::fromString(row.section(',', 0, 0), Qt::ISODateWithMs).isValid(),
                 qPrintable(row));
}

void TestCliOutput::appendToCsv_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("kept"); // what stays at the file's start
    QTest::addColumn<bool>("header");     // this run writes the header after it
    QTest::addColumn<bool>("withLine");   // the rows have the line column
    QTest::addColumn<QString>("said");    // on stderr: the refusal or the summary's note

    const QByteArray lined = "time,absolute,relative,ref,captured,status,line\n"
                             "2026-03-01T12:00:00.125Z,1,1,0,,ok,model=ЗЕМРА-А address=1 "
                             "baud=9600 parity=none stop_bits=2 port=/dev/ttyUSB0 "
                             "interval_ms=50 version=1.0\n"
                             "2026-03-01T12:00:00.175Z,,,,no,ok,\n";
    const QByteArray older = "time,absolute,relative,ref,captured,status\n"
                             "2026-03-01T12:00:00.125Z,1,1,0,,ok\n";
    const QByteArray several = "time,address,absolute,relative,ref,captured,status,line\n"
                               "2026-03-01T12:00:00.125Z,1,1,1,0,,ok,model=ЗЕМРА-А baud=9600 "
                               "parity=none stop_bits=2 port=/dev/ttyUSB0 interval_ms=50 "
                               "version=1.0\n"
                               "2026-03-01T12:00:00.175Z,2,,,,,no answer,\n";
    const QByteArray monitorCsv =
        "time,address,function,request,absolute,relative,ref,captured,settings,status,"
        "turnaround_ms,line\n"
        "2026-03-01T12:00:00.125Z,1,03,coordinates,9,9,0,,,ok,0.4,model=ЗЕМРА-А baud=9600 "
        "parity=none stop_bits=2 port=/dev/ttyUSB0 version=1.0\n";
    const QByteArray cut = "2026-03-01T12:00:00.225Z,1,1,";

    QTest::newRow("its own CSV: rows with the line column, the run's settings on the first")
        << "watch"
        << "1" << lined << 0 << lined << false << true << QString();
    QTest::newRow("an older CSV without the line column: rows without it")
        << "watch"
        << "1" << older << 0 << older << false << false << QString();
    QTest::newRow("the last row cut off by a kill: taken off first")
        << "watch"
        << "1" << lined + cut << 0 << lined << false << true
        << "log.csv: its last row was cut off (29 bytes without a line end); it was taken off "
           "before the new rows";
    QTest::newRow("an older CSV cut off")
        << "watch"
        << "1" << older + cut << 0 << older << false << false
        << "log.csv: its last row was cut off (29 bytes without a line end)";
    QTest::newRow("only a header, cut off: written again")
        << "watch"
        << "1" << QByteArray("time,absolute,rel") << 0 << QByteArray() << true << true
        << "log.csv: its header was cut off (17 bytes without a line end); it was written again "
           "before the new rows";
    QTest::newRow("several addresses continue their CSV")
        << "watch"
        << "1-2" << several << 0 << several << false << true << QString();
    QTest::newRow("monitor continues its CSV, the last row cut off")
        << "monitor"
        << "" << monitorCsv + "2026-03-01T12:00:00.1" << 0 << monitorCsv << false << true
        << "log.csv: its last row was cut off (21 bytes without a line end)";

    const QString another = QStringLiteral("; give another file");
    QTest::newRow("watch refuses a monitor CSV")
        << "watch"
        << "1" << monitorCsv << 2 << monitorCsv << false << true
        << "--append: log.csv holds the rows of monitor, and this run writes those of watch of "
           "one address" +
               another;
    QTest::newRow("monitor refuses a watch CSV")
        << "monitor"
        << "" << lined << 2 << lined << false << true
        << "--append: log.csv holds the rows of watch of one address, and this run writes those "
           "of monitor" +
               another;
    QTest::newRow("several addresses refuse one address's CSV")
        << "watch"
        << "1-2" << older << 2 << older << false << true
        << "--append: log.csv holds the rows of watch of one address, and this run writes those "
           "of watch of several addresses" +
               another;
    QTest::newRow("one address refuses the CSV of several")
        << "watch"
        << "1" << several << 2 << several << false << true
        << "--append: log.csv holds the rows of watch of several addresses, and this run writes "
           "those of watch of one address" +
               another;
    const QString notOurs = QStringLiteral(
        "--append: log.csv is no CSV of zemra-cli watch or monitor (%1); give another file, or "
        "--force to replace it");
    QTest::newRow("another program's CSV")
        << "watch"
        << "1" << QByteArray("a,b,c\n1,2,3\n") << 2 << QByteArray("a,b,c\n1,2,3\n") << false << true
        << notOurs.arg("its first line is 'a,b,c'");
    QTest::newRow("a text without a line end")
        << "watch"
        << "1" << QByteArray("notes") << 2 << QByteArray("notes") << false << true
        << notOurs.arg("its first line is 'notes'");
    const QByteArray binary("\x7f"
                            "ELF\x02\x01\x01\0\0\0\n\xff\xfe",
                            14);
    QTest::newRow("a binary file")
        << "watch"
        << "1" << binary << 2 << binary << false << true << notOurs.arg("it holds binary data");
    QByteArray longLine = older + QByteArray(70 * 1024, 'x');
    QTest::newRow("a header and no line end after it for 70 KiB")
        << "watch"
        << "1" << longLine << 2 << longLine << false << true
        << notOurs.arg("its last 65536 bytes hold no line end");
}

// --append continues a log: the same command's CSV in the same layout gets rows in its own
// columns, the first new row naming the run's line (so a reader tells one run from the next),
// after a row cut off without its line end is taken off. Any other file is refused and left
// as it was. Each result is read back by 'zemra-cli report', every row of it good.
void TestCliOutput::appendToCsv()
{
    QFETCH(QString, command);
    QFETCH(QString, addresses);
    QFETCH(QByteArray, before);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, kept);
    QFETCH(bool, header);
    QFETCH(bool, withLine);
    QFETCH(QString, said);
    const bool monitor = command == QLatin1String("monitor");
    if (monitor && exitCode == 0)
        ZEMRA_REQUIRE(mbpollInstalled(), QStringLiteral("no mbpoll (the Debian package mbpoll)"));

    SimBus bus(1, 0, monitor ? TapLatencyMs : -1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "9"}), qPrintable(bus.sims[0].errorString()));
    QTemporaryDir dir;
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto back = qScopeGuard([] { QDir::setCurrent(QDir::tempPath()); });
    const QString csv = QStringLiteral("log.csv");
    {
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    const QString port = monitor ? bus.line.tapPath() : bus.line.masterPath();
    QStringList args{command, port, "--csv", csv, "--append"};
    Run run;
    if (!monitor) {
        run = runCli(args + QStringList{"-a", addresses, "--interval", "50", "--count", "4",
                                        "--turnaround", "2000"});
    } else if (exitCode != 0) {
        run = runCli(args);
    } else {
        const auto printed = [](const ChildProgram &cli) { return cli.lines() >= 4; };
        bool heard = false;
        run = monitorWhilePolled(args, bus.line.masterPath(), printed, 60000, heard);
        QVERIFY2(heard, qPrintable(describe(run)));
        QCOMPARE(run.exitCode, 130);
        run.exitCode = 0;
    }
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    if (!said.isEmpty())
        QVERIFY2(run.err.contains(said), qPrintable(said + "\n---\n" + run.err));
    const QByteArray after = contentOf(csv);
    if (exitCode != 0) {
        QCOMPARE(run.err.count(QLatin1Char('\n')), 1);
        QCOMPARE(after, before);
        return;
    }

    QVERIFY2(after.startsWith(kept) && after.endsWith('\n'), after.constData());
    QStringList rows =
        QString::fromUtf8(after.mid(kept.size())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    enum
    {
        Watch,
        WatchSeveral,
        Monitor
    };
    const int layout = monitor ? Monitor : addresses == QLatin1String("1") ? Watch : WatchSeveral;
    if (header)
        QCOMPARE(rows.takeFirst(),
                 QStringLiteral("time,absolute,relative,ref,captured,status,line"));
    QVERIFY2(rows.size() >= (monitor ? 4 : 4), qPrintable(rows.join('\n')));
    // Each new row as this run writes it, whatever a loaded machine made of the exchanges:
    // the fixed device's values, the statuses, and the line column where the file has one.
    const QString iso = QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    const QString fields =
        layout == Watch ? QStringLiteral("(9,9,0,,ok|,,,no,ok|,,,,no answer)")
        : layout == WatchSeveral
            ? QStringLiteral("(1,9,9,0,,ok|1,,,,no,ok|[12],,,,,no answer)")
            : QStringLiteral(R"(1,03,coordinates,(9,9,0,,,ok,(\d+\.\d)?|,,,,,no answer,))");
    const QString lineStart = QStringLiteral("model=ЗЕМРА-А ");
    for (int i = 0; i < rows.size(); ++i) {
        const QString line = !withLine ? QString()
                             : i == 0
                                 ? QStringLiteral(",") + QRegularExpression::escape(lineStart) +
                                       QStringLiteral("[^,]* port=") +
                                       QRegularExpression::escape(port) + QStringLiteral(" [^,]*")
                                 : QStringLiteral(",");
        const QRegularExpression exact(QStringLiteral("^%1,%2%3$").arg(iso, fields, line));
        QVERIFY2(exact.match(rows[i]).hasMatch(), qPrintable(rows[i] + "\n" + exact.pattern()));
    }
    const CsvReadBack read = readBack(csv);
    QVERIFY2(read.run.exitCode == 0 && read.run.err.isEmpty(), qPrintable(describe(read.run)));
    QCOMPARE(read.skipped, 0);
    QCOMPARE(read.exchanges, qint64(kept.count('\n') - (kept.isEmpty() ? 0 : 1) + rows.size()));
}

void TestCliOutput::stdoutThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("args");

    // A wide turnaround allowance: on a loaded machine the answer must still count, so that
    // there is something to print.
    QTest::newRow("read") << QStringList{"read", "--turnaround", "2000"};
    QTest::newRow("read --json") << QStringList{"read", "--json", "--turnaround", "2000"};
    QTest::newRow("scan") << QStringList{"scan", "-a", "1-2", "-b", "9600", "--turnaround", "2000"};
    QTest::newRow("watch") << QStringList{"watch", "--count", "2", "--interval", "50"};
}

// A script that reads the output must learn that there was none: exit 4, not 0.
void TestCliOutput::stdoutThatCannotBeWritten()
{
    QFETCH(QStringList, args);
    SimBus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed"}), qPrintable(bus.sims[0].errorString()));
    args.insert(1, bus.line.masterPath());
    const Run run = runCliInto(args, QStringLiteral("/dev/full"));
    QVERIFY2(run.exitCode == 4, qPrintable(describe(run)));
    QVERIFY2(run.err.count(QLatin1String("stdout: cannot write: No space left on device")) == 1,
             qPrintable(run.err));
}

void TestCliOutput::rowsTimedAtTheirRequest_data()
{
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<int>("intervalMs");

    // Address 2 has no device: its wait for an answer is longer than the interval.
    QTest::newRow("76-78, the middle one silent") << "76-78" << 100;
    QTest::newRow("76,78 at 50 ms") << "76,78" << 50;
}

// Each row carries the time its request went out, as --trace shows the send: not the time
// its answer came, nor a time shared with the device before it.
void TestCliOutput::rowsTimedAtTheirRequest()
{
    QFETCH(QString, addresses);
    QFETCH(int, intervalMs);
    // Within a scheduler's hiccup; the time after the answer would be 25 ms later or more.
    constexpr double MarginMs = 12;
    constexpr int Polls = 9;

    SimBus bus(2);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "76", "--fixed"}), qPrintable(bus.sims[0].errorString()));
    QVERIFY2(bus.start(1, {"-a", "78", "--fixed"}), qPrintable(bus.sims[1].errorString()));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    const Run run = runCli({"watch", bus.line.masterPath(), "-a", addresses, "--interval",
                            QString::number(intervalMs), "--count", QString::number(Polls),
                            "--trace", "--csv", csv});
    // Every request has its row, answered or not (a loaded machine may lose them all).
    QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(describe(run)));

    static const QRegularExpression sent(QStringLiteral(R"(^ *(\d+\.\d{3}) ms > ([0-9A-F]{2}) )"),
                                         QRegularExpression::MultilineOption);
    QVector<double> sentMs;
    QStringList sentTo;
    for (auto it = sent.globalMatch(run.err); it.hasNext();) {
        const auto m = it.next();
        sentMs << m.captured(1).toDouble();
        sentTo << QString::number(m.captured(2).toInt(nullptr, 16));
    }
    QStringList rows = rowsOf(csv);
    QVERIFY(!rows.isEmpty());
    rows.removeFirst();
    QCOMPARE(rows.size(), Polls);
    QCOMPARE(sentMs.size(), Polls);
    const QDateTime first = QDateTime::fromString(rows[0].section(',', 0, 0), Qt::ISODateWithMs);
    QVERIFY(first.isValid());
    qint64 previous = -1;
    for (int i = 0; i < Polls; ++i) {
        const QDateTime time = QDateTime::fromString(rows[i].section(',', 0, 0), Qt::ISODateWithMs);
        QCOMPARE(rows[i].section(',', 1, 1), sentTo[i]);
        const double rowOffset = double(first.msecsTo(time));
        const double sendOffset = sentMs[i] - sentMs[0];
        QVERIFY2(qAbs(rowOffset - sendOffset) <= MarginMs,
                 qPrintable(QStringLiteral("row %1 at +%2 ms, its request at +%3 ms\n%4")
                                .arg(i)
                                .arg(rowOffset)
                                .arg(sendOffset)
                                .arg(run.err)));
        QVERIFY2(time.toMSecsSinceEpoch() >= previous, qPrintable(rows.join('\n')));
        previous = time.toMSecsSinceEpoch();
    }
}

void TestCliOutput::metricsFile_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("watch") << "watch";
    QTest::newRow("monitor") << "monitor";
}

// The textfile as node-exporter's collector reads it: promtool accepts it, and it says what
// the devices answered.
void TestCliOutput::metricsFile()
{
    QFETCH(QString, command);
    const bool monitor = command == QLatin1String("monitor");
    ZEMRA_REQUIRE(!promtool().isEmpty(),
                  QStringLiteral("no promtool (the Debian package prometheus)"));
    if (monitor)
        ZEMRA_REQUIRE(mbpollInstalled(), QStringLiteral("no mbpoll (the Debian package mbpoll)"));

    // A tap that hands over every byte at once: the turnarounds show.
    SimBus bus(1, 0, monitor ? 0 : -1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(
        bus.start(0, {"--fixed", "--absolute", "1234", "--relative", "-5", "--ref-mark", "77"}),
        qPrintable(bus.sims[0].errorString()));
    QTemporaryDir dir;
    const QString metrics = dir.filePath(QStringLiteral("zemra.prom"));
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    // Under the service's umask, which keeps its other files to the group: the exporter, who
    // reads this one, is another user.
    const mode_t umaskBefore = ::umask(027);
    auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    Run run;
    int answers = 0;
    if (!monitor) {
        // A wide turnaround allowance: on a loaded machine the answers must still count.
        run = runCli({"watch", bus.line.masterPath(), "--interval", "50", "--turnaround", "2000",
                      "--count", "6", "--metrics", metrics});
        QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
        answers = run.out.count(QLatin1String(",ok"));
    } else {
        const auto printed = [](const ChildProgram &cli) { return cli.lines() >= 6; };
        bool heard = false;
        run = monitorWhilePolled({"monitor", bus.line.tapPath(), "--metrics", metrics},
                                 bus.line.masterPath(), printed, 60000, heard);
        QVERIFY2(heard && run.exitCode == 130, qPrintable(describe(run)));
        answers = run.out.count(QLatin1String(" ok"));
    }
    QVERIFY2(answers > 0, qPrintable(describe(run)));
    restoreUmask.dismiss();
    ::umask(umaskBefore);
    QVERIFY2(QFileInfo(metrics).permissions().testFlag(QFileDevice::ReadOther),
             qPrintable(QString::number(QFileInfo(metrics).permissions(), 16)));

    QProcess check;
    check.setStandardInputFile(metrics);
    check.start(promtool(), {"check", "metrics"});
    QVERIFY(check.waitForFinished(60000));
    const QString said =
        QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0 &&
                 said.trimmed().isEmpty(),
             qPrintable(said + "\n" + QString::fromUtf8(contentOf(metrics))));

    const QString text = QString::fromUtf8(contentOf(metrics));
    // The bus is named as the port, without /dev/.
    QString busName = monitor ? bus.line.tapPath() : bus.line.masterPath();
    if (busName.startsWith(QLatin1String("/dev/")))
        busName = busName.mid(5);
    const QString labels = QStringLiteral("{bus=\"%1\",address=\"1\",model=\"A\"").arg(busName);
    for (const QString &line :
         {"zemra_position_absolute" + labels + "} 1234",
          "zemra_position_relative" + labels + "} -5", "zemra_position_reference" + labels + "} 77",
          QStringLiteral("zemra_requests_total%1,status=\"ok\"} %2").arg(labels).arg(answers)})
        QVERIFY2(text.contains(line + QLatin1Char('\n')), qPrintable(line + "\n---\n" + text));
    // Every turnaround the monitor showed is in the histogram; watch times every exchange
    // that brought a frame back.
    static const QRegularExpression shown(QStringLiteral(R"(turnaround=[\d.]+ms)"));
    int turnarounds = 0;
    if (monitor) {
        for (auto it = shown.globalMatch(run.out); it.hasNext(); it.next())
            ++turnarounds;
    } else {
        const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
        for (const QString &row : rows)
            turnarounds += row.section(QLatin1Char(','), 5, 5) != QLatin1String("no answer");
    }
    QVERIFY2(turnarounds > 0, qPrintable(run.out));
    QVERIFY2(
        text.contains(
            QStringLiteral("zemra_turnaround_seconds_count%1} %2\n").arg(labels).arg(turnarounds)),
        qPrintable(text));
    static const QRegularExpression lastGood(
        QStringLiteral(R"(zemra_last_good_answer_timestamp_seconds\{[^}]*\} (\d+\.\d+))"));
    const auto m = lastGood.match(text);
    QVERIFY2(m.hasMatch(), qPrintable(text));
    const double seconds = m.captured(1).toDouble();
    QVERIFY2(seconds * 1000 >= double(startMs) - 1000 &&
                 seconds * 1000 <= double(QDateTime::currentMSecsSinceEpoch()) + 1000,
             qPrintable(m.captured(0)));
    // Only the file: the one it was written under before the rename is gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"zemra.prom"});
}

// A mount namespace of its own (as root), entered while the process has one thread: the small
// disk is seen by this test and the programs it starts alone, and goes with them.
ZEMRA_TEST_GUILESS_MAIN_PRIVATE_PORTS(TestCliOutput)

#include "tst_cli_output.moc"
