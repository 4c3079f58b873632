// Where zemra-cli's results go, and what it says when they cannot: the CSV of watch and
// monitor on a disk that fills up and on /dev/full, an existing file refused unless
// appended to or replaced, stdout that cannot be written, each row timed at its own request,
// and the Prometheus textfile as promtool reads it. The real program against zemra-sim on a
// line of pseudo-terminals; mbpoll is the master that monitor overhears.

#include "childprogram.h"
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
    startCli(program.process, args);
    return program.finish(120000);
}

// mbpoll polling the coordinates of address 1 every intervalMs until stopped.
struct Master
{
    QProcess process;

    void start(const QString &port, int intervalMs)
    {
        process.start(QStringLiteral("mbpoll"),
                      {"-m",   "rtu", "-a", "1",  "-b", "9600", "-P",
                       "none", "-s",  "2",  "-0", "-r", "0",    "-o",
                       "0.2",  "-t",  "4",  "-c", "6",  "-l",   QString::number(intervalMs),
                       port});
    }
    ~Master()
    {
        if (process.state() != QProcess::NotRunning)
            endProcess(process);
    }
};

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
    void existingCsvFile_data();
    void existingCsvFile();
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
        ZEMRA_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty(),
                      QStringLiteral("no mbpoll (the Debian package mbpoll)"));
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
        ChildProgram program;
        startCli(program.process, args);
        QVERIFY2(program.waitFor([&] { return program.err.contains("listening on"); }, 60000),
                 program.err.constData());
        Master master;
        master.start(bus.line.masterPath(), 50);
        // Until the failure, and some exchanges after it that are not written either.
        int linesAtFailure = -1;
        const bool heard = program.waitFor(
            [&] {
                if (linesAtFailure < 0 && program.err.contains(once.toUtf8()))
                    linesAtFailure = program.lines();
                return linesAtFailure >= 0 && program.lines() >= linesAtFailure + 5;
            },
            120000);
        endProcess(master.process);
        run = program.interrupt();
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
        ZEMRA_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty(),
                      QStringLiteral("no mbpoll (the Debian package mbpoll)"));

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
        ChildProgram program;
        startCli(program.process, {"monitor", bus.line.tapPath(), "--metrics", metrics});
        QVERIFY2(program.waitFor([&] { return program.err.contains("listening on"); }, 60000),
                 program.err.constData());
        Master master;
        master.start(bus.line.masterPath(), 50);
        const bool heard = program.waitFor([&] { return program.lines() >= 6; }, 60000);
        endProcess(master.process);
        run = program.interrupt();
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
