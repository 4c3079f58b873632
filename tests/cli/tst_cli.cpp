// The real zemra-cli program against zemra-sim on a bus of pseudo-terminals that garbles
// what is sent at another speed than the receiver's, as a real line does: scan, read, watch,
// set and arm, the exit codes and the messages a technician reads.

#include "childprogram.h"
#include "prerequisite.h"
#include "referencecrc.h"
#include "simanswers.h"
#include "simbus.h"
#include "simprocess.h"
#include "slaveprocess.h"
#include "speedline.h"
#include "zemra_version.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Bus = SimBus;

// The "answer abs=V rel=V ref=V" of a simulator's request line, as "absolute=V relative=V
// ref=V", or "" for another line.
QString coordinatesOf(const QString &requestLine)
{
    static const QRegularExpression answer(
        QStringLiteral("answer abs=(-?\\d+) rel=(-?\\d+) ref=(-?\\d+)"));
    const auto m = answer.match(requestLine);
    if (!m.hasMatch())
        return {};
    return QStringLiteral("absolute=%1 relative=%2 ref=%3")
        .arg(m.captured(1), m.captured(2), m.captured(3));
}

// The status zemra-cli must give for a simulator's request line: its fault, or ok.
QString expectedStatus(const QString &requestLine)
{
    if (requestLine.contains(QLatin1String("fault no-answer")))
        return QStringLiteral("no answer");
    if (requestLine.contains(QLatin1String("fault bad-crc")))
        return QStringLiteral("bad CRC");
    if (requestLine.contains(QLatin1String("fault other-address")))
        return QStringLiteral("other address");
    static const QRegularExpression exception(QStringLiteral("fault exception code=([0-9A-F]+)"));
    const auto m = exception.match(requestLine);
    if (m.hasMatch())
        return QStringLiteral("exception %1").arg(m.captured(1).toInt(nullptr, 16));
    return QStringLiteral("ok");
}

// What a device found is asked: the probe's coordinates read once, then the reference-mark
// read that tells the model.
const QStringList ModelFoundReads = {QStringLiteral("03"), QStringLiteral("01")};

QStringList settledFunctions(SimProcess &sim)
{
    settledRequests(sim);
    return sim.functions();
}

// stderr's lines other than the scan's note on a model it could not tell.
QStringList besideModelNote(const QString &err)
{
    QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const QString &l) {
                                   return l.contains(QLatin1String("the model could not be told"));
                               }),
                lines.end());
    return lines;
}

// zemra-libmodbus-slave, built beside the simulator.
const QString SlaveProgram = QStringLiteral(ZEMRA_LIBMODBUS_SLAVE);

// zemra-libmodbus-slave on the device's end of a line of its own, framing requests by their
// "length" or by libmodbus's "receive".
struct SlaveBus
{
    SpeedLine line;
    SlaveProcess device;

    // args: ADDRESS BAUD ABSOLUTE KIND.
    bool start(const QString &framing, const QStringList &args)
    {
        return line.isValid() &&
               device.start(SlaveProgram, QStringList{framing, line.devicePath()} + args);
    }
    QString errorString() const
    {
        return line.isValid() ? device.errorString() : line.errorString();
    }
};

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void scanFindsDevice_data();
    void scanFindsDevice();
    void scanFindsFactoryDeviceFirst();
    void scanFindsNothing();
    void scanProgressOnTerminal();
    void scanThroughEchoingAdapter_data();
    void scanThroughEchoingAdapter();
    void scanTakesLateAnswer_data();
    void scanTakesLateAnswer();
    void scanWidenedTurnaroundAnswersInItsProbe();
    void scanUsesAdapterLatencyTimer();
    void scanFindsDeviceOutOfStep_data();
    void scanFindsDeviceOutOfStep();
    void scanInterrupted();
    void scanAllFindsTwoDevices();
    void scanHintsAtUncleanAnswers();
    void scanNamesModel_data();
    void scanNamesModel();
    void readWarnsOfOtherModel_data();
    void readWarnsOfOtherModel();
    void readWarnsOfOtherModelOnSimulator();
    void watchWarnsOnceOfOtherModel_data();
    void watchWarnsOnceOfOtherModel();

    void readValues_data();
    void readValues();
    void traceShowsFrames();
    void watchStatusAgainstFaults();
    void watchCountsStrayBytes_data();
    void watchCountsStrayBytes();
    void watchSeveralDevicesToFile();
    void watchEndsCleanlyOnCtrlC();
    void watchStallCostsOnlyItsAnswer_data();
    void watchStallCostsOnlyItsAnswer();
    void watchHeldUpKeepsItsInterval();

    void setThenReadAtNewSettings_data();
    void setThenReadAtNewSettings();
    void setRefusedByDevice();
    void arm();

    void badOptions_data();
    void badOptions();
    void helpAndVersion();
    void helpOfCommand_data();
    void helpOfCommand();
    void messagesInLocale_data();
    void messagesInLocale();
    void simMessagesInLocale_data();
    void simMessagesInLocale();
    void missingPort();
    void notSerialPort_data();
    void notSerialPort();
    void bareNameOfFileHere();
    void setStdoutSameInEveryLocale();
    void busyPort();
    void refusedSetting_data();
    void refusedSetting();
    void permissionDenied();
};

void TestCli::initTestCase()
{
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no zemra-sim (ZEMRA_SIM)"));
}

void TestCli::scanFindsDevice_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("bauds");
    QTest::addColumn<int>("latencyMs");

    // The device is reached only at its own speed: every probe at the other speeds arrives
    // garbled and goes unanswered, so one request reaches it.
    QTest::newRow("ЗЕМРА-А at 9, 38400") << "A" << 9 << 38400 << "1-12"
                                         << "9600,19200,38400" << 0;
    QTest::newRow("ЗЕМРА-Б at 200, 76800") << "B" << 200 << 76800 << "195-205"
                                           << "9600,76800" << 0;
    // Behind a USB adapter the answer comes in one chunk, up to 16 ms late: the default
    // allowances cover it.
    QTest::newRow("ЗЕМРА-А at 9, 9600, adapter latency 16 ms") << "A" << 9 << 9600 << "1-10"
                                                               << "19200,9600" << 16;
    QTest::newRow("ЗЕМРА-А at 2, 28800") << "A" << 2 << 28800 << "1-3"
                                         << "19200,28800,57600" << 0;
}

void TestCli::scanFindsDevice()
{
    QFETCH(QString, model);
    QFETCH(int, address);
    QFETCH(int, baud);
    QFETCH(QString, addresses);
    QFETCH(QString, bauds);
    QFETCH(int, latencyMs);
    // The user-mode emulator of the i386 build does not pass on the ioctl that sets a rate
    // without a termios constant.
    if (!qEnvironmentVariableIsEmpty("ZEMRA_EMULATED") && (baud == 28800 || baud == 76800))
        QSKIP("a rate without a termios constant cannot be set under the emulator");

    Bus bus(1, latencyMs);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(
        bus.start(0, {"-m", model, "-a", QString::number(address), "-b", QString::number(baud),
                      "--fixed", "--absolute", "4660", "--relative", "-3", "--ref-mark", "17"}),
        qPrintable(bus.sims[0].errorString()));

    const Run run =
        runCli({"scan", bus.line.masterPath(), "-m", model, "-a", addresses, "-b", bauds});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(), QStringLiteral("found address=%1 baud=%2 model=? absolute=4660 "
                                               "relative=-3 ref=17")
                                    .arg(address)
                                    .arg(baud));
    QVERIFY2(bus.line.garbledChunks() > 0, "the probes at other speeds were passed on intact");
    // No terminal: no progress. An answer that a loaded machine reads a probe late may be
    // named late; nothing else is said.
    QVERIFY2(run.err.isEmpty() || run.err.startsWith(QLatin1String("zemra-cli: address")),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1Char('\r')), qPrintable(run.err));
    QCOMPARE(settledFunctions(bus.sims[0]), ModelFoundReads);
}

void TestCli::scanFindsFactoryDeviceFirst()
{
    // The default scan of every address and speed starts with the factory setting.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "5"}), qPrintable(bus.sims[0].errorString()));

    const Run run = runCli({"scan", bus.line.masterPath()});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(),
             QStringLiteral("found address=1 baud=9600 model=? absolute=5 relative=5 ref=0"));
    QCOMPARE(settledFunctions(bus.sims[0]), ModelFoundReads);
    QCOMPARE(bus.line.garbledChunks(), 0);
}

void TestCli::scanFindsNothing()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    // A device at an address outside the search, and one at a speed outside it.
    QVERIFY2(bus.start(0, {"-a", "9", "-b", "19200"}), qPrintable(bus.sims[0].errorString()));

    Run run = runCli({"scan", bus.line.masterPath(), "-a", "1-5", "-b", "9600,19200"});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains(QLatin1String("no device found: tried addresses 1-5 at 9600, 19200 "
                                            "baud")),
             qPrintable(run.err));

    run = runCli({"scan", bus.line.masterPath(), "-a", "8-10", "-b", "9600,38400"});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY(settledRequests(bus.sims[0]).isEmpty());
}

void TestCli::scanProgressOnTerminal()
{
    // stderr on a terminal: the progress line is rewritten in place and cleared at the end.
    int master = -1;
    int terminal = -1;
    char name[64] = {};
    QVERIFY(::openpty(&master, &terminal, name, nullptr, nullptr) == 0);
    const auto closeBoth = qScopeGuard([&] {
        ::close(master);
        ::close(terminal);
    });
    termios raw{};
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);
    SpeedLine line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));

    ChildProgram scan;
    scan.process.setStandardErrorFile(QString::fromLocal8Bit(name));
    startCli(scan, {"scan", line.masterPath(), "-a", "1-40", "-b", "9600"});
    const Run run = scan.finish(30000);
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QByteArray shown;
    char buffer[4096];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, int(n));
    const QString text = QString::fromUtf8(shown);
    static const QRegularExpression progress(
        QStringLiteral(R"(\r  9600 baud, address +\d+, +\d+\.\d s, about +\d+ s left)"));
    QVERIFY2(text.contains(progress), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("no device found")), qPrintable(text));
}

void TestCli::scanThroughEchoingAdapter_data()
{
    QTest::addColumn<QString>("adapterLatency");
    QTest::addColumn<QStringList>("scanOptions");
    QTest::newRow("16 ms adapter") << "16" << QStringList();
    // Each echo comes after its probe's wait, still ahead of the next probe's input.
    QTest::newRow("echoes later than the probe's wait")
        << "60" << QStringList{"--latency", "1", "--turnaround", "1"};
}

void TestCli::scanThroughEchoingAdapter()
{
    QFETCH(QString, adapterLatency);
    QFETCH(QStringList, scanOptions);

    // The simulator plays the adapter: its latency chunks, and the request handed back ahead
    // of every answer.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "4", "-b", "19200", "--adapter-latency", adapterLatency, "--echo",
                           "--fixed", "--absolute", "44"}),
             qPrintable(bus.sims[0].errorString()));

    const Run scan = runCli(
        QStringList{"scan", bus.line.masterPath(), "-a", "1-6", "-b", "9600,19200"} + scanOptions);
    QVERIFY2(scan.exitCode == 0, qPrintable(describe(scan)));
    QCOMPARE(scan.out.trimmed(), QStringLiteral("found address=4 baud=19200 model=? absolute=44 "
                                                "relative=44 ref=0"));
    // The echoes of the requests to other addresses are no answers, nor unclean ones: the
    // device is asked no more than a device found is.
    QVERIFY2(!scan.err.contains(QLatin1String("not cleanly")), qPrintable(scan.err));
    QCOMPARE(settledFunctions(bus.sims[0]), ModelFoundReads);

    const Run read = runCli({"read", bus.line.masterPath(), "-a", "4", "-b", "19200"});
    QVERIFY2(read.exitCode == 0, qPrintable(describe(read)));
    QCOMPARE(read.out.trimmed(), QStringLiteral("absolute=44 relative=44 ref=0 captured=no"));
}

void TestCli::scanTakesLateAnswer_data()
{
    QTest::addColumn<int>("turnaroundMs");
    QTest::addColumn<int>("latencyMs");

    // From a little slower than the default allowances to the slowest device looked for,
    // with the answers handed over at once and in a USB adapter's 16 ms chunks.
    for (const int latency : {0, 16})
        for (const int turnaround : {40, 60, 80, 200, 500})
            QTest::addRow("turnaround %d ms, adapter latency %d ms", turnaround, latency)
                << turnaround << latency;
}

void TestCli::scanTakesLateAnswer()
{
    QFETCH(int, turnaroundMs);
    QFETCH(int, latencyMs);
    // A device slower than the allowances answers while later addresses are probed, or
    // after the sweep: its valid answer is found whichever probe it arrives in.
    Bus bus(1, latencyMs);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "3", "-b", "19200", "--turnaround", QString::number(turnaroundMs),
                           "--fixed", "--absolute", "30"}),
             qPrintable(bus.sims[0].errorString()));

    const Run run = runCli({"scan", bus.line.masterPath(), "-a", "1-10", "-b", "19200"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(),
             QStringLiteral("found address=3 baud=19200 model=? absolute=30 relative=30 ref=0"));
    QVERIFY2(!run.err.contains(QLatin1String("not cleanly")), qPrintable(run.err));
    // Found by its first answer, wherever that came: nothing of it was dropped and asked
    // again.
    QCOMPARE(settledFunctions(bus.sims[0]), ModelFoundReads);
}

void TestCli::scanWidenedTurnaroundAnswersInItsProbe()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "3", "-b", "19200", "--turnaround", "60", "--fixed", "--absolute",
                           "30"}),
             qPrintable(bus.sims[0].errorString()));

    // Found late with the default allowances, and named so.
    const Run late = runCli({"scan", bus.line.masterPath(), "-a", "1-6", "-b", "19200"});
    QVERIFY2(late.exitCode == 0, qPrintable(describe(late)));
    QVERIFY2(late.err.contains(QLatin1String("address 3 answered late: widen --turnaround")),
             qPrintable(late.err));
    // With the allowance widened to four times the turnaround it is found in its own probe.
    const Run widened =
        runCli({"scan", bus.line.masterPath(), "-a", "1-6", "-b", "19200", "--turnaround", "240"});
    QVERIFY2(widened.exitCode == 0, qPrintable(describe(widened)));
    QCOMPARE(widened.out.trimmed(),
             QStringLiteral("found address=3 baud=19200 model=? absolute=30 relative=30 ref=0"));
    QVERIFY2(besideModelNote(widened.err).isEmpty(), qPrintable(widened.err));
}

void TestCli::scanUsesAdapterLatencyTimer()
{
    // An adapter whose driver reports a long latency timer: the allowance follows it, and a
    // device that answers after 60 ms is found in its own probe. The sysfs of the port is
    // the test's own.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "3", "-b", "19200", "--turnaround", "60", "--fixed", "--absolute",
                           "30"}),
             qPrintable(bus.sims[0].errorString()));
    QTemporaryDir sysfs;
    QVERIFY(sysfs.isValid());
    const QString name = QFileInfo(bus.line.masterPath()).fileName();
    const QString device = sysfs.path() + QStringLiteral("/class/tty/") + name + "/device";
    QVERIFY(QDir().mkpath(device));
    QFile timer(device + "/latency_timer");
    QVERIFY(timer.open(QIODevice::WriteOnly));
    timer.write("250\n");
    timer.close();
    QProcessEnvironment environment = programEnvironment();
    environment.insert(QStringLiteral("ZEMRA_SYSFS_ROOT"), sysfs.path());

    const QStringList scan = {"scan", bus.line.masterPath(), "-a", "1-6", "-b", "19200"};
    const Run run = runCli(scan, 60000, environment);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY2(besideModelNote(run.err).isEmpty(), qPrintable(run.err));
    // --latency is the technician's word: it stands.
    const Run given = runCli(scan + QStringList{"--latency", "20"}, 60000, environment);
    QVERIFY2(given.exitCode == 0, qPrintable(describe(given)));
    QVERIFY2(given.err.contains(QLatin1String("answered late")), qPrintable(given.err));
}

void TestCli::scanFindsDeviceOutOfStep_data()
{
    QTest::addColumn<QString>("framing");  // zemra-libmodbus-slave's
    QTest::addColumn<QStringList>("scan"); // the scan's options
    QTest::addColumn<bool>("thorough");    // found by --thorough alone
    QTest::addColumn<bool>("garbled");     // probes at another speed reached the device

    // A device that reads requests by their length takes the probes at another speed,
    // garbled, for pieces of requests; only a silence longer than its byte timeout puts it
    // back in step before it is asked at its own speed. From 76800 the 247 probes leave it
    // half a request in.
    QTest::newRow("by length, after probes at another speed")
        << "length" << QStringList{"-b", "76800,57600"} << false << true;
    // After a request for another address libmodbus's slave takes the next frame for that
    // device's answer: probes in quick succession, all unanswered, never reach it in step.
    // Half a second of silence before each probe does. A wide latency allowance keeps both
    // margins wide on a loaded machine: the fast probes come 0.23 s apart, well inside the
    // slave's 0.5 s; the thorough ones 0.73 s apart.
    QTest::newRow("libmodbus's receive, after probes of other addresses")
        << "receive" << QStringList{"-a", "195-205", "-b", "57600", "--latency", "200"} << true
        << false;
}

void TestCli::scanFindsDeviceOutOfStep()
{
    QFETCH(QString, framing);
    QFETCH(QStringList, scan);
    QFETCH(bool, thorough);
    QFETCH(bool, garbled);
    if (!qEnvironmentVariableIsEmpty("ZEMRA_EMULATED"))
        QSKIP("a rate without a termios constant cannot be set under the emulator");
    ZEMRA_REQUIRE(QFileInfo(SlaveProgram).isExecutable(), QStringLiteral("no ") + SlaveProgram);
    SlaveBus bus;
    QVERIFY2(bus.start(framing, {"201", "57600", "201000", "A"}), qPrintable(bus.errorString()));
    scan = QStringList{"scan", bus.line.masterPath()} + scan;

    if (thorough) {
        const Run fast = runCli(scan);
        QVERIFY2(fast.exitCode == 1, qPrintable(describe(fast)));
        QVERIFY2(fast.out.isEmpty(), qPrintable(describe(fast)));
        QVERIFY2(fast.err.contains(QLatin1String("try --thorough")) &&
                     fast.err.contains(QLatin1String("narrow it with -a and -b")),
                 qPrintable(describe(fast)));
        QVERIFY2(bus.device.takeOutput().isEmpty(), "the slave answered the fast scan");
        scan << QStringLiteral("--thorough");
    }
    const Run run = runCli(scan, 120000);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(),
             QStringLiteral(
                 "found address=201 baud=57600 model=? absolute=201000 relative=201000 ref=0"));
    if (garbled)
        QVERIFY(bus.line.garbledChunks() > 0);
}

void TestCli::scanInterrupted()
{
    // Stopped by Ctrl+C on an empty line: it says how far it got, not that the bus is dead.
    SpeedLine line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    ChildProgram scan;
    QVERIFY2(startCli(scan, {"scan", line.masterPath()}), qPrintable(scan.errText()));
    QTest::qWait(2000);
    QVERIFY(scan.sendSignal(SIGINT));
    const Run run = scan.finish(10000);
    const QString err = run.err;
    QVERIFY2(run.exitCode == 130, qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
    static const QRegularExpression reached(QStringLiteral(
        R"(scan interrupted after \d+\.\d s: no device found yet; tried addresses 1-(\d+) at 9600 baud, .* \((\d+) probes\))"));
    const auto m = reached.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    // The factory probe, then address 2 on: as many probes as addresses reached.
    QCOMPARE(m.captured(2).toInt(), m.captured(1).toInt());
    QVERIFY2(m.captured(1).toInt() < 247, qPrintable(err));
}

void TestCli::scanAllFindsTwoDevices()
{
    Bus bus(2);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "3", "-b", "19200", "--fixed", "--absolute", "33"}),
             qPrintable(bus.sims[0].errorString()));
    QVERIFY2(bus.start(1, {"-a", "7", "-b", "19200", "--fixed", "--absolute", "77"}),
             qPrintable(bus.sims[1].errorString()));

    const Run run =
        runCli({"scan", bus.line.masterPath(), "-a", "1-8", "-b", "9600,19200", "--all"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({"found address=3 baud=19200 model=? absolute=33 relative=33 ref=0",
                          "found address=7 baud=19200 model=? absolute=77 relative=77 ref=0"}));
}

void TestCli::scanHintsAtUncleanAnswers()
{
    // A device whose every answer is damaged: nothing is found, but the speed is named.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "4", "-b", "19200", "--bad-crc", "100%"}),
             qPrintable(bus.sims[0].errorString()));

    const Run run = runCli({"scan", bus.line.masterPath(), "-a", "1-6", "-b", "9600,19200"});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(QLatin1String("something answers at 19200 baud but not cleanly "
                                            "(parity? wiring? two devices at one address?)")),
             qPrintable(run.err));
    QVERIFY2(!run.err.contains(QLatin1String("answers at 9600")), qPrintable(run.err));
}

void TestCli::scanNamesModel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // 74565 is 0x00012345: its two registers swapped read 0x23450001.
    const QString underBoth = "address 5: the model could not be told (its reference mark is "
                              "not captured); compare with the sensor's position: -m A gives "
                              "absolute=74565 relative=74565 ref=0, -m B gives "
                              "absolute=591724545 relative=591724545 ref=0";
    QTest::newRow("refused: ЗЕМРА-Б") << "B" << QStringList()
                                      << "found address=5 baud=19200 model=Б absolute=74565 "
                                         "relative=74565 ref=0"
                                      << "";
    QTest::newRow("silent, still answering the coordinates: ЗЕМРА-Б")
        << "B-silent" << QStringList()
        << "found address=5 baud=19200 model=Б absolute=74565 relative=74565 ref=0"
        << "";
    QTest::newRow("refused, -m A said otherwise")
        << "B" << QStringList{"-m", "A"}
        << "found address=5 baud=19200 model=Б absolute=74565 relative=74565 ref=0"
        << "address 5 is a ЗЕМРА-Б, not a ЗЕМРА-А as -m says";
    QTest::newRow("mark captured: ЗЕМРА-А")
        << "A-captured" << QStringList{"-m", "B"}
        << "found address=5 baud=19200 model=А absolute=74565 relative=74565 ref=0"
        << "address 5 is a ЗЕМРА-А, not a ЗЕМРА-Б as -m says";
    QTest::newRow("mark not captured: either")
        << "A" << QStringList()
        << "found address=5 baud=19200 model=? absolute=74565 relative=74565 ref=0" << underBoth;
    QTest::newRow("either, as JSON")
        << "A" << QStringList{"--json", "-m", "B"}
        << R"({"address": 5, "baud": 19200, "model": null, "absolute": 591724545, )"
           R"("relative": 591724545, "ref": 0})"
        << underBoth;
    QTest::newRow("ЗЕМРА-Б, as JSON")
        << "B" << QStringList{"--json"}
        << R"({"address": 5, "baud": 19200, "model": "Б", "absolute": 74565, )"
           R"("relative": 74565, "ref": 0})"
        << "";
}

void TestCli::scanNamesModel()
{
    // A device on libmodbus's own reply: the reference-mark read that it answers or refuses
    // as each model would.
    QFETCH(QString, kind);
    QFETCH(QStringList, options);
    QFETCH(QString, out);
    QFETCH(QString, err);
    ZEMRA_REQUIRE(QFileInfo(SlaveProgram).isExecutable(), QStringLiteral("no ") + SlaveProgram);
    SlaveBus bus;
    QVERIFY2(bus.start("receive", {"5", "19200", "74565", kind}), qPrintable(bus.errorString()));

    const Run run =
        runCli(QStringList{"scan", bus.line.masterPath(), "-a", "5", "-b", "19200"} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(), out);
    QCOMPARE(run.err.trimmed(), err.isEmpty() ? QString() : QStringLiteral("zemra-cli: ") + err);
}

namespace {

// 74565 is 0x00012345, as zemra-libmodbus-slave holds it in its model's register order: under
// the other -m its two registers swapped read 0x23450001.
const QString AsStored = QStringLiteral("absolute=74565 relative=74565 ref=0");
const QString Swapped = QStringLiteral("absolute=591724545 relative=591724545 ref=0");

QString notBText(const QString &underB)
{
    return QStringLiteral("the device answers the coordinates read but not the reference-mark "
                          "read, which every ЗЕМРА-А answers: is it a ЗЕМРА-Б? Try -m B, which "
                          "gives %1, or zemra-cli scan, which names the model")
        .arg(underB);
}

QString notAText(const QString &underA)
{
    return QStringLiteral("the device reports a captured reference mark, which only a ЗЕМРА-А "
                          "has: the coordinates read in the ЗЕМРА-Б order are wrong; try -m A, "
                          "which gives %1")
        .arg(underA);
}

QString uncheckedText(const QString &underA, const QString &underB)
{
    return QStringLiteral("the model could not be checked: the device answers the "
                          "reference-mark read as a ЗЕМРА-А does (the mark not captured), and a "
                          "ЗЕМРА-Б may too; compare with the sensor's position: -m A gives %1, "
                          "-m B gives %2")
        .arg(underA, underB);
}

// stderr's lines, each without "zemra-cli: ".
QStringList messages(const QString &err)
{
    QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : lines)
        if (l.startsWith(QLatin1String("zemra-cli: ")))
            l.remove(0, 11);
    return lines;
}

} // namespace

void TestCli::readWarnsOfOtherModel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("err");

    const QString line = QStringLiteral("(address=1 baud=9600 parity=none stop-bits=2)");
    // A refusal or silence is never a ЗЕМРА-А's; only a captured mark is a ЗЕМРА-А's alone. A
    // mark not captured leaves -m B unchecked: a ЗЕМРА-Б may answer so too.
    QTest::newRow("refused, -m A")
        << "B"
        << "A" << 1 << QString()
        << QStringList{"read: the reference-mark state: exception 2 " + line, notBText(AsStored)};
    QTest::newRow("silent, -m A") << "B-silent"
                                  << "A" << 1 << QString()
                                  << QStringList{"read: the reference-mark state: no answer " +
                                                     line,
                                                 notBText(AsStored)};
    QTest::newRow("captured, -m B") << "A-captured"
                                    << "B" << 0 << Swapped << QStringList{notAText(AsStored)};
    QTest::newRow("not captured, -m B")
        << "A"
        << "B" << 0 << Swapped << QStringList{uncheckedText(AsStored, Swapped)};
    QTest::newRow("refused, -m B") << "B"
                                   << "B" << 0 << AsStored << QStringList();
    QTest::newRow("silent, -m B") << "B-silent"
                                  << "B" << 0 << AsStored << QStringList();
    QTest::newRow("captured, -m A") << "A-captured"
                                    << "A" << 0 << AsStored + " captured=yes" << QStringList();
    QTest::newRow("not captured, -m A") << "A"
                                        << "A" << 0 << AsStored + " captured=no" << QStringList();
}

void TestCli::readWarnsOfOtherModel()
{
    // read of a device on libmodbus's own reply that answers the reference-mark read as each
    // model may, under each -m.
    QFETCH(QString, kind);
    QFETCH(QString, model);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QStringList, err);
    ZEMRA_REQUIRE(QFileInfo(SlaveProgram).isExecutable(), QStringLiteral("no ") + SlaveProgram);
    SlaveBus bus;
    QVERIFY2(bus.start("receive", {"1", "9600", "74565", kind}), qPrintable(bus.errorString()));

    const Run run = runCli({"read", bus.line.masterPath(), "-m", model});
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(), out);
    QCOMPARE(messages(run.err), err);
}

void TestCli::readWarnsOfOtherModelOnSimulator()
{
    // zemra-sim's ЗЕМРА-А read as a ЗЕМРА-Б: with its mark not captured, or its answer to
    // the reference-mark read damaged, the model cannot be checked; once the armed search has
    // captured a mark, -m B is wrong. Its ЗЕМРА-Б answers the reference-mark read too (not
    // captured): -m B cannot be checked there either.
    Bus bus(4);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-m", "A", "-a", "1", "--fixed", "--absolute", "74565"}),
             qPrintable(bus.sims[0].errorString()));
    QVERIFY2(bus.start(1, {"-m", "B", "-a", "2", "--fixed", "--absolute", "74565"}),
             qPrintable(bus.sims[1].errorString()));
    // A moving ЗЕМРА-А that crosses a mark every 10 ms.
    QVERIFY2(bus.start(2, {"-m", "A", "-a", "3", "--speed", "100000", "--ref-every", "1000"}),
             qPrintable(bus.sims[2].errorString()));
    // A ЗЕМРА-А whose answer to the reference-mark read (its second request) is damaged.
    QVERIFY2(
        bus.start(3, {"-m", "A", "-a", "4", "--fixed", "--absolute", "74565", "--bad-crc", "1@2"}),
        qPrintable(bus.sims[3].errorString()));
    const QString port = bus.line.masterPath();

    const Run a = runCli({"read", port, "-m", "B", "-a", "1"});
    QVERIFY2(a.exitCode == 0, qPrintable(describe(a)));
    QCOMPARE(a.out.trimmed(), Swapped);
    QCOMPARE(messages(a.err), QStringList{uncheckedText(AsStored, Swapped)});
    const Run b = runCli({"read", port, "-m", "B", "-a", "2"});
    QVERIFY2(b.exitCode == 0, qPrintable(describe(b)));
    QCOMPARE(b.out.trimmed(), AsStored);
    QCOMPARE(messages(b.err), QStringList{uncheckedText(Swapped, AsStored)});

    const Run damaged = runCli({"read", port, "-m", "B", "-a", "4"});
    QVERIFY2(damaged.exitCode == 0, qPrintable(describe(damaged)));
    QCOMPARE(damaged.out.trimmed(), Swapped);
    QCOMPARE(messages(damaged.err),
             QStringList{QStringLiteral("the model could not be checked (the reference-mark read: "
                                        "bad CRC); compare with the sensor's position: -m A "
                                        "gives %1, -m B gives %2")
                             .arg(AsStored, Swapped)});

    // Armed, it captures the next mark it crosses.
    const Run armed = runCli({"arm", port, "-a", "3"});
    QVERIFY2(armed.exitCode == 0, qPrintable(describe(armed)));
    QTRY_VERIFY_WITH_TIMEOUT(
        runCli({"read", port, "-a", "3"}).out.contains(QLatin1String("captured=yes")), 5000);
    const Run captured = runCli({"read", port, "-m", "B", "-a", "3"});
    QVERIFY2(captured.exitCode == 0, qPrintable(describe(captured)));
    const QStringList said = messages(captured.err);
    // The hint is the answer under -m A: its last mark a multiple of 1000 past the start.
    static const QRegularExpression hint(
        QRegularExpression::escape(notAText(QString())) +
        QStringLiteral("absolute=-?\\d+ relative=-?\\d+ ref=([1-9]\\d*000)$"));
    QVERIFY2(said.size() == 1 && hint.match(said.first()).hasMatch(),
             qPrintable(describe(captured)));
}

void TestCli::watchWarnsOnceOfOtherModel_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("rowTail");

    // Under -m A every other poll is the reference-mark read; under -m B the read is made
    // once, after the first coordinates answer, and is no row of the log.
    QTest::newRow("refused, -m A") << "B"
                                   << "A" << notBText(AsStored) << QString();
    QTest::newRow("captured, -m B") << "A-captured"
                                    << "B" << notAText(AsStored) << "591724545,591724545,0,,ok";
    QTest::newRow("not captured, -m B")
        << "A"
        << "B" << uncheckedText(AsStored, Swapped) << "591724545,591724545,0,,ok";
    QTest::newRow("refused, -m B") << "B"
                                   << "B" << QString() << "74565,74565,0,,ok";
    QTest::newRow("silent, -m B") << "B-silent"
                                  << "B" << QString() << "74565,74565,0,,ok";
}

void TestCli::watchWarnsOnceOfOtherModel()
{
    // Said once, not per poll; the log stays the polls' alone.
    QFETCH(QString, kind);
    QFETCH(QString, model);
    QFETCH(QString, warning);
    QFETCH(QString, rowTail);
    ZEMRA_REQUIRE(QFileInfo(SlaveProgram).isExecutable(), QStringLiteral("no ") + SlaveProgram);
    SlaveBus bus;
    QVERIFY2(bus.start("receive", {"1", "9600", "74565", kind}), qPrintable(bus.errorString()));

    constexpr int Polls = 8;
    const Run run = runCli({"watch", bus.line.masterPath(), "-m", model, "--count",
                            QString::number(Polls), "--interval", "50"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QStringList said = messages(run.err);
    QVERIFY2(!said.isEmpty() && said.takeLast().startsWith(QLatin1String("8 packets")),
             qPrintable(describe(run)));
    QCOMPARE(said, warning.isEmpty() ? QStringList() : QStringList{warning});

    QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(rows.size() == 1 + Polls, qPrintable(describe(run)));
    rows.removeFirst();
    if (model == QLatin1String("A")) {
        // Every other poll asks the reference mark and is refused.
        QVERIFY2(run.out.count(QLatin1String(",exception 2")) == Polls / 2,
                 qPrintable(describe(run)));
        return;
    }
    for (const QString &row : rows)
        QCOMPARE(row.section(QLatin1Char(','), 1, 5), rowTail);
    // The device got the reference-mark read once (B-silent leaves it unanswered).
    QByteArray answered;
    const QDeadlineTimer limit(5000);
    while ((answered += bus.device.takeOutput()).count("answered fn=3") < Polls &&
           !limit.hasExpired())
        QTest::qWait(50);
    QCOMPARE(int(answered.count("answered fn=3")), Polls);
    QCOMPARE(int(answered.count("answered fn=1")), kind == QLatin1String("B-silent") ? 0 : 1);
}

void TestCli::readValues_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("expected");

    // ЗЕМРА-Б sends the high register first: a value whose halves differ shows a swap.
    QTest::newRow("ЗЕМРА-А") << "A" << QStringList()
                             << "absolute=305419896 relative=-2 ref=77 captured=no";
    QTest::newRow("ЗЕМРА-Б") << "B" << QStringList() << "absolute=305419896 relative=-2 ref=77";
    QTest::newRow("ЗЕМРА-А, JSON") << "A" << QStringList{"--json"}
                                   << "{\"address\": 6, \"baud\": 57600, \"model\": \"A\", "
                                      "\"absolute\": 305419896, \"relative\": -2, \"ref\": 77, "
                                      "\"captured\": false}";
}

void TestCli::readValues()
{
    QFETCH(QString, model);
    QFETCH(QStringList, extra);
    QFETCH(QString, expected);

    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-m", model, "-a", "6", "-b", "57600", "--fixed", "--absolute",
                           "0x12345678", "--relative", "-2", "--ref-mark", "77"}),
             qPrintable(bus.sims[0].errorString()));

    const Run run = runCli(
        QStringList{"read", bus.line.masterPath(), "-m", model, "-a", "6", "-b", "57600"} + extra);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(), expected);

    // At another speed the request arrives garbled, and the device keeps silent.
    const Run wrongSpeed =
        runCli({"read", bus.line.masterPath(), "-m", model, "-a", "6", "-b", "19200"});
    QVERIFY2(wrongSpeed.exitCode == 1, qPrintable(describe(wrongSpeed)));
    QVERIFY2(wrongSpeed.err.contains(QLatin1String("read: no answer (address=6 baud=19200")),
             qPrintable(wrongSpeed.err));
}

void TestCli::traceShowsFrames()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-a", "5", "--fixed"}), qPrintable(bus.sims[0].errorString()));

    const Run run = runCli({"read", bus.line.masterPath(), "-a", "5", "--trace"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const auto hexOf = [](const QByteArray &frame) {
        return QString::fromLatin1(frame.toHex(' ').toUpper());
    };
    const QString request = hexOf(withReferenceCrc(bytes({0x05, 0x03, 0x00, 0x00, 0x00, 0x06})));
    const QString coil = hexOf(withReferenceCrc(bytes({0x05, 0x01, 0x00, 0x00, 0x00, 0x01})));
    // Each line: the time in ms, the direction, the bytes.
    const QRegularExpression sent(QStringLiteral("^ *\\d+\\.\\d{3} ms > (.*)$"),
                                  QRegularExpression::MultilineOption);
    QStringList sentFrames;
    for (auto it = sent.globalMatch(run.err); it.hasNext();)
        sentFrames << it.next().captured(1);
    QCOMPARE(sentFrames, QStringList({request, coil}));
    // What came back, read by read, joins up to the two answers.
    const QRegularExpression received(QStringLiteral("^ *\\d+\\.\\d{3} ms < (.*)$"),
                                      QRegularExpression::MultilineOption);
    QStringList receivedBytes;
    for (auto it = received.globalMatch(run.err); it.hasNext();)
        receivedBytes << it.next().captured(1);
    const QString all = receivedBytes.join(QLatin1Char(' '));
    QVERIFY2(all.startsWith(hexOf(bytes({0x05, 0x03, 0x0C}))), qPrintable(run.err));
    QCOMPARE(all.split(QLatin1Char(' ')).size(), 17 + 6);
}

void TestCli::watchStatusAgainstFaults()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    // A stray byte ahead of an answer is line noise: that answer is ok, as in the window.
    QVERIFY2(bus.start(0, {"-a", "2", "-b", "38400", "--no-answer", "2@3", "--bad-crc", "1@6",
                           "--other-address", "1@8", "--exception", "1@11", "--garbage", "1@13",
                           "--garbage-bytes", "1", "--seed", "1"}),
             qPrintable(bus.sims[0].errorString()));

    constexpr int Polls = 14;
    const Run run = runCli({"watch", bus.line.masterPath(), "-a", "2", "-b", "38400", "--interval",
                            "50", "--count", QString::number(Polls)});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!rows.isEmpty());
    QCOMPARE(rows.takeFirst(), QStringLiteral("time,absolute,relative,ref,captured,status,line"));
    const QStringList requests = settledRequests(bus.sims[0]);
    QCOMPARE(rows.size(), Polls);
    QCOMPARE(requests.size(), Polls);

    int faults = 0;
    for (int i = 0; i < Polls; ++i) {
        const QStringList fields = rows.at(i).split(QLatin1Char(','));
        QCOMPARE(fields.size(), 7);
        // The line's settings, once, on the run's first row.
        QCOMPARE(fields.at(6).isEmpty(), i > 0);
        if (i == 0)
            QVERIFY2(fields.at(6).startsWith(QStringLiteral("model=ЗЕМРА-А address=2 baud=38400 "
                                                            "parity=none stop_bits=2 port=")),
                     qPrintable(fields.at(6)));
        QVERIFY2(QDateTime::fromString(fields.at(0), Qt::ISODateWithMs).isValid() &&
                     fields.at(0).endsWith(QLatin1Char('Z')),
                 qPrintable(fields.at(0)));
        QCOMPARE(fields.at(5), expectedStatus(requests.at(i)));
        faults += fields.at(5) != QLatin1String("ok");
        const QString values = coordinatesOf(requests.at(i));
        if (fields.at(5) == QLatin1String("ok") && !values.isEmpty())
            QCOMPARE(QStringLiteral("absolute=%1 relative=%2 ref=%3")
                         .arg(fields.at(1), fields.at(2), fields.at(3)),
                     values);
        if (requests.at(i).contains(QLatin1String("fn=01")) && fields.at(5) == QLatin1String("ok"))
            QCOMPARE(fields.at(4), QStringLiteral("no"));
    }
    QCOMPARE(faults, 5);
    QVERIFY2(requests.at(12).contains(QLatin1String("fault garbage bytes=1")),
             qPrintable(requests.at(12)));
    QVERIFY2(run.err.contains(QStringLiteral("%1 packets, 5 errors (no answer 2, bad CRC 1, other "
                                             "address 1, exception 1)")
                                  .arg(Polls)),
             qPrintable(run.err));
}

void TestCli::watchCountsStrayBytes_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("byteLogged");
    QTest::addColumn<int>("injected");

    // The glitch a transceiver leaves releasing the line, behind a good answer: the answer
    // counts, and the byte is said once at the end.
    QTest::newRow("0x00 after three answers")
        << QStringList{"--trailing", "3@4"} << QString("00") << 3;
    QTest::newRow("0xFF after three answers, split")
        << QStringList{"--trailing", "3@4", "--trailing-byte", "0xFF",
                       "--split",    "3@4", "--split-gap",     "5"}
        << QString("FF") << 3;
    QTest::newRow("0x00 after every answer")
        << QStringList{"--trailing", "10"} << QString("00") << 10;
    QTest::newRow("none") << QStringList{} << QString() << 0;
}

void TestCli::watchCountsStrayBytes()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, byteLogged);
    QFETCH(int, injected);

    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, QStringList{"-a", "3", "-b", "38400", "--fixed"} + faults),
             qPrintable(bus.sims[0].errorString()));
    constexpr int Polls = 10;
    const Run run = runCli({"watch", bus.line.masterPath(), "-a", "3", "-b", "38400", "--interval",
                            "50", "--count", QString::number(Polls)});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    const QStringList requests = settledRequests(bus.sims[0]);
    QCOMPARE(requests.size(), Polls);
    QCOMPARE(requests.filter(QStringLiteral("fault trailing byte=%1").arg(byteLogged)).size(),
             injected);
    const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), Polls + 1);
    for (int i = 1; i < rows.size(); ++i)
        QVERIFY2(rows.at(i).endsWith(QLatin1String(",ok")) ||
                     rows.at(i).contains(QLatin1String(",ok,")),
                 qPrintable(rows.at(i)));
    const QString summary = QStringLiteral("%1 packets, 0 errors").arg(Polls);
    if (injected > 0)
        QVERIFY2(
            run.err.contains(summary + QStringLiteral(", %1 stray bytes ignored\n").arg(injected)),
            qPrintable(run.err));
    else
        QVERIFY2(run.err.contains(summary + QLatin1Char('\n')) &&
                     !run.err.contains(QLatin1String("stray")),
                 qPrintable(run.err));
}

void TestCli::watchSeveralDevicesToFile()
{
    Bus bus(2);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"-m", "B", "-a", "1", "--fixed", "--absolute", "11"}),
             qPrintable(bus.sims[0].errorString()));
    QVERIFY2(bus.start(1, {"-m", "B", "-a", "5", "--fixed", "--absolute", "55"}),
             qPrintable(bus.sims[1].errorString()));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("log.csv"));

    // Address 3 is on the list but has no device.
    const Run run = runCli({"watch", bus.line.masterPath(), "-m", "B", "-a", "1,3,5", "--count",
                            "6", "--interval", "50", "--csv", csv});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY(run.out.isEmpty());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList rows =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.takeFirst(),
             QStringLiteral("time,address,absolute,relative,ref,captured,status,line"));
    QStringList tails;
    for (const QString &row : rows)
        tails << row.section(QLatin1Char(','), 1, 6);
    const QStringList expected = {"1,11,11,0,,ok", "3,,,,,no answer", "5,55,55,0,,ok"};
    QCOMPARE(tails, expected + expected);
    for (const char *summary :
         {"address 1: 2 packets, 0 errors", "address 3: 2 packets, 2 errors (no answer 2)",
          "address 5: 2 packets, 0 errors"})
        QVERIFY2(run.err.contains(QLatin1String(summary)), qPrintable(run.err));
}

// Ctrl+C ends watch after its last line and its summary, with the status a shell gives a
// program that SIGINT ended (130), so that a script can tell an interrupted log.
void TestCli::watchEndsCleanlyOnCtrlC()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "9"}), qPrintable(bus.sims[0].errorString()));

    ChildProgram watch;
    startCli(watch, {"watch", bus.line.masterPath(), "--interval", "50"});
    // Each line is there while the run goes on: the header and three answers.
    QVERIFY2(watch.waitForLines(4, 10000), watch.out.constData());
    QVERIFY(watch.sendSignal(SIGINT));
    const Run run = watch.finish(5000);
    QVERIFY2(run.exitCode == 130, qPrintable(describe(run)));
    QVERIFY(run.out.endsWith('\n'));
    const int rows = run.out.count('\n') - 1;
    const QString err = run.err;
    QVERIFY2(err.contains(QStringLiteral("%1 packets, 0 errors").arg(rows)), qPrintable(err));
}

void TestCli::watchStallCostsOnlyItsAnswer_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("late"); // the simulator's WHEN of its delay fault
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("cost"); // errors and older answers taken, per late answer, at most

    // At 50 ms polls a 150 ms late answer misses its exchange and comes before the next
    // request, which skips the ticks that passed: one error. With ЗЕМРА-А every 20th request
    // is the reference-mark read; every 19th is that and the coordinates read in turn.
    QTest::newRow("ЗЕМРА-А, every 20th 150 ms late") << "A"
                                                     << "1/20" << 150 << 2;
    QTest::newRow("ЗЕМРА-А, every 19th 150 ms late") << "A"
                                                     << "1/19" << 150 << 2;
    QTest::newRow("ЗЕМРА-Б, every 20th 150 ms late") << "B"
                                                     << "1/20" << 150 << 2;
    // 250 ms: the next request reaches the device while it is still stalled, and is answered
    // after the late answer. The stall costs no more than the ticks it spans and its own.
    QTest::newRow("ЗЕМРА-А, every 20th 250 ms late") << "A"
                                                     << "1/20" << 250 << 6;
    QTest::newRow("ЗЕМРА-Б, every 20th 250 ms late") << "B"
                                                     << "1/20" << 250 << 6;
}

// A device that stalls now and then, behind a 16 ms adapter at 50 ms polls: a stall costs
// only the polls it spans, what the port holds before a request is dropped and counted, and
// no answer is taken that had reached the port before its request was sent.
void TestCli::watchStallCostsOnlyItsAnswer()
{
    QFETCH(QString, model);
    QFETCH(QString, late);
    QFETCH(int, delayMs);
    QFETCH(int, cost);

    const PacedLine line{9600, 2, 16};
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    // The coordinates move 1000 counts a second: every answer tells its request apart.
    QVERIFY2(bus.start(0, {"--model", model, "--turnaround", QString::number(line.turnaroundMs),
                           "--adapter-latency", QString::number(line.adapterLatencyMs), "--speed",
                           "1000", "--delay", late, "--delay-ms", QString::number(delayMs)}),
             qPrintable(bus.sims[0].errorString()));
    constexpr int Polls = 200;
    const Run run = runCli({"watch", bus.line.masterPath(), "-m", model, "--interval", "50",
                            "--count", QString::number(Polls)});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!rows.isEmpty());
    rows.removeFirst();
    const QStringList requests = settledRequests(bus.sims[0]);
    // The reference-mark read that checks -m B is no poll.
    QStringList polled = requests;
    if (model == QLatin1String("B"))
        polled.removeAt(1);
    const QVector<SimAnswer> answers = simAnswers(polled);
    QCOMPARE(rows.size(), Polls);
    QCOMPARE(answers.size(), Polls);

    const int period = late.section(QLatin1Char('/'), 1).toInt();
    const int stalls = Polls / period;
    int errors = 0;
    int older = 0;
    QString stale;
    for (int i = 0; i < Polls; ++i) {
        const QStringList fields = rows.at(i).split(QLatin1Char(','));
        QCOMPARE(fields.size(), 7);
        if (fields.at(5) != QLatin1String("ok")) {
            ++errors;
            continue;
        }
        if (fields.at(1).isEmpty())
            continue;
        const int absolute = fields.at(1).toInt();
        older += answers.at(i).absolute != absolute;
        if (stale.isEmpty())
            stale = staleAnswerTaken(answers, answers.at(i).n, absolute, line, 10, 50);
    }
    const QString seen = QStringLiteral("%1 errors and %2 older answers taken in %3 polls, %4 "
                                        "stalls")
                             .arg(errors)
                             .arg(older)
                             .arg(Polls)
                             .arg(stalls);
    qInfo("%s", qPrintable(seen));
    QCOMPARE(requests.filter(QStringLiteral("fault delay")).size(), stalls);
    QVERIFY2(stale.isEmpty(), qPrintable(stale + QLatin1Char('\n') + run.out));
    QVERIFY2(errors >= stalls - 1 && errors + older <= cost * stalls,
             qPrintable(QStringLiteral("a stall cost more than %1: ").arg(cost) + seen +
                        QLatin1Char('\n') + run.out));
    // The late answers came before the next request and were dropped, counted.
    static const QRegularExpression dropped(QStringLiteral(", (\\d+) late bytes dropped\n"));
    const auto m = dropped.match(run.err);
    QVERIFY2(m.hasMatch() && m.captured(1).toInt() >= 6, qPrintable(run.err));
    QVERIFY2(run.err.contains(QStringLiteral("%1 packets, %2 errors").arg(Polls).arg(errors)),
             qPrintable(run.err));
}

// watch stopped (SIGSTOP) for 300 ms, three times, then let go on (SIGCONT): it goes on at the
// next tick, and the device never hears two requests closer than the interval.
void TestCli::watchHeldUpKeepsItsInterval()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed"}), qPrintable(bus.sims[0].errorString()));
    constexpr int IntervalMs = 100;
    ChildProgram watch;
    startCli(watch, {"watch", bus.line.masterPath(), "--interval", QString::number(IntervalMs)});
    const auto requestsReach = [&](int n) {
        const QDeadlineTimer limit(3 * n * IntervalMs + 5000);
        while (bus.sims[0].requests().size() < n && !limit.hasExpired())
            QTest::qWait(10);
        return bus.sims[0].requests().size() >= n;
    };
    for (int stop = 1; stop <= 3; ++stop) {
        QVERIFY(requestsReach(5 * stop));
        QVERIFY(watch.sendSignal(SIGSTOP));
        // The stop itself is what is tested: a fixed 300 ms.
        QTest::qWait(300);
        QVERIFY(watch.sendSignal(SIGCONT));
    }
    QVERIFY(requestsReach(20));
    QVERIFY(watch.sendSignal(SIGINT));
    QCOMPARE(watch.finish(5000).exitCode, 130);

    // When each request reached the device, by its own clock.
    const QVector<SimAnswer> answers = simAnswers(settledRequests(bus.sims[0]));
    QVERIFY(answers.size() >= 20);
    int stops = 0;
    for (int i = 1; i < answers.size(); ++i) {
        const double gapMs = (answers.at(i).t - answers.at(i - 1).t) * 1000;
        // A tick may be taken a twentieth of the interval late; the device's clock reads the
        // line within a millisecond or two.
        QVERIFY2(gapMs >= IntervalMs * 0.9,
                 qPrintable(QStringLiteral("requests %1 and %2 %3 ms apart")
                                .arg(answers.at(i - 1).n)
                                .arg(answers.at(i).n)
                                .arg(gapMs)));
        stops += gapMs >= 300;
    }
    QCOMPARE(stops, 3);
}

void TestCli::setThenReadAtNewSettings_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("simFaults");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("failure"); // on stderr

    const QStringList located = {"confirmed: the device took address=12 baud=38400",
                                 "located: the device answers at address=12 baud=38400"};
    QTest::newRow("ЗЕМРА-А") << "A" << QStringList() << located << QString();
    QTest::newRow("ЗЕМРА-Б") << "B" << QStringList() << located << QString();
    // The device takes the write but its answer is lost: the failure is told as one, the
    // result is one.
    QTest::newRow("ЗЕМРА-А, answer lost")
        << "A" << QStringList{"--no-answer", "1"}
        << QStringList{"taken although not confirmed: the device answers at address=12 "
                       "baud=38400"}
        << "zemra-cli: set: not confirmed: no answer";
}

void TestCli::setThenReadAtNewSettings()
{
    QFETCH(QString, model);
    QFETCH(QStringList, simFaults);
    QFETCH(QStringList, expected);
    QFETCH(QString, failure);

    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, QStringList{"-m", model, "--fixed"} + simFaults),
             qPrintable(bus.sims[0].errorString()));

    QStringList args = {"set", bus.line.masterPath(), "-m",   model, "--new-address",
                        "12",  "--new-baud",          "38400"};
    if (model == QLatin1String("B"))
        args << "--bits"
             << "24";
    const Run run = runCli(args);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    QCOMPARE(run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             failure.isEmpty() ? QStringList() : QStringList{failure});
    QVERIFY(!bus.sims[0].waitForLine(QStringLiteral("settings address=12 baud=38400")).isEmpty());
    if (model == QLatin1String("B"))
        QVERIFY(bus.sims[0].lines().filter(QStringLiteral("bits=24")).size() == 1);

    // The device is there for the next command too.
    const Run read =
        runCli({"read", bus.line.masterPath(), "-m", model, "-a", "12", "-b", "38400"});
    QVERIFY2(read.exitCode == 0, qPrintable(describe(read)));
}

void TestCli::setRefusedByDevice()
{
    // The device refuses the write (an exception) and stays where it was: every line is a
    // failure, on stderr, and stdout stays empty for a script.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--exception", "1"}), qPrintable(bus.sims[0].errorString()));
    const Run run = runCli({"set", bus.line.masterPath(), "--new-address", "12"});
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
    QCOMPARE(run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({"zemra-cli: set: not confirmed: exception 4",
                          "zemra-cli: set: not taken: the device still answers at address=1 "
                          "baud=9600"}));
}

void TestCli::arm()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed"}), qPrintable(bus.sims[0].errorString()));

    const Run run = runCli({"arm", bus.line.masterPath()});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QVERIFY(!bus.sims[0].waitForLine(QStringLiteral("answer arm")).isEmpty());

    const Run refused = runCli({"arm", bus.line.masterPath(), "-m", "Б"});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains(QStringLiteral("ЗЕМРА-Б has no reference-mark capture")),
             qPrintable(refused.err));
    QCOMPARE(settledRequests(bus.sims[0]).size(), 1);
}

void TestCli::badOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    const QString port = QStringLiteral("/dev/null");
    QTest::newRow("no command") << QStringList()
                                << "missing COMMAND (scan, read, watch, set, arm, monitor, report)";
    QTest::newRow("unknown command") << QStringList{"poll", port} << "unknown command 'poll'";
    QTest::newRow("no port") << QStringList{"read"} << "missing PORT";
    QTest::newRow("unknown option")
        << QStringList{"read", port, "--speed", "1"} << "zemra-cli: unknown option '--speed'";
    QTest::newRow("option without its value") << QStringList{"watch", port, "--interval"}
                                              << "zemra-cli: option '--interval' needs a value";
    QTest::newRow("help of no command") << QStringList{"help", "poll"} << "unknown command 'poll'";
    QTest::newRow("address 0") << QStringList{"read", port, "-a", "0"} << "addresses are 1..247";
    QTest::newRow("address 248") << QStringList{"read", port, "-a", "248"}
                                 << "addresses are 1..247";
    QTest::newRow("two addresses to read")
        << QStringList{"read", port, "-a", "1,2"} << "one address for this command";
    QTest::newRow("baud not the device's")
        << QStringList{"read", port, "-b", "115200"}
        << "the speeds are 9600, 19200, 28800, 38400, 57600, 76800";
    QTest::newRow("parity") << QStringList{"read", port, "-p", "mark"} << "use none, even or odd";
    QTest::newRow("baud auto outside monitor")
        << QStringList{"read", port, "-b", "auto"} << "'auto' is not a speed of the device";
    QTest::newRow("csv on read") << QStringList{"read", port, "--csv", "x.csv"}
                                 << "--csv applies to watch, monitor only";
    QTest::newRow("stop bits") << QStringList{"read", port, "-s", "3"} << "use 1 or 2";
    QTest::newRow("model") << QStringList{"read", port, "-m", "C"} << "use A or B";
    QTest::newRow("interval") << QStringList{"watch", port, "--interval", "20"} << "50..1000 ms";
    QTest::newRow("count") << QStringList{"watch", port, "--count", "0"} << "1 or more";
    QTest::newRow("json on watch")
        << QStringList{"watch", port, "--json"} << "--json applies to scan, read only";
    QTest::newRow("set without settings")
        << QStringList{"set", port} << "--new-address M, --new-baud B";
    QTest::newRow("new baud") << QStringList{"set", port, "--new-baud", "14400"}
                              << "the speeds are";
    QTest::newRow("ЗЕМРА-Б set without bits")
        << QStringList{"set", port, "-m", "B", "--new-address", "2"} << "needs --bits K (1..32)";
    QTest::newRow("bits 33") << QStringList{"set",           port, "-m",     "B",
                                            "--new-address", "2",  "--bits", "33"}
                             << "1..32";
    QTest::newRow("bits for ЗЕМРА-А")
        << QStringList{"set", port, "--new-address", "2", "--bits", "8"} << "only ЗЕМРА-Б";
    QTest::newRow("turnaround") << QStringList{"scan", port, "--turnaround", "-1"} << "0..5000";
}

void TestCli::badOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run run = runCli(args);
    QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
}

void TestCli::helpAndVersion()
{
    // The commands, one line each, and the exit statuses; the options are the commands'.
    const Run help = runCli({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.startsWith(QLatin1String("Usage: zemra-cli COMMAND PORT [options]")));
    for (const char *command : {"scan", "read", "watch", "set", "arm"})
        QVERIFY2(help.out.contains(QRegularExpression(QStringLiteral("\\n  %1 +\\S").arg(command))),
                 command);
    QVERIFY(!help.out.contains(QLatin1String("--interval")));
    for (const char *status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  130 "})
        QVERIFY2(help.out.contains(QLatin1String(status)), status);
    QCOMPARE(runCli({"help"}).out, help.out);

    // The whole help, which zemra-cli(1) is made of: every option the parser knows.
    const Run all = runCli({"--help-all"});
    QCOMPARE(all.exitCode, 0);
    for (const char *option :
         {"--address", "--baud", "--parity", "--stop-bits", "--model", "--turnaround", "--latency",
          "--trace", "--all", "--json", "--interval", "--count", "--csv", "--new-address",
          "--new-baud", "--bits", "--version", "Exit status:", "130"})
        QVERIFY2(all.out.contains(QLatin1String(option)), option);
    // ... and every command.
    for (const char *command : {"scan ", "read ", "watch ", "set ", "arm ", "monitor "})
        QVERIFY2(help.out.contains(QLatin1String("\n  ") + QLatin1String(command)), command);

    const Run version = runCli({"--version"});
    QCOMPARE(version.exitCode, 0);
    QCOMPARE(version.out, QStringLiteral("zemra-cli (zemra-modbus) " ZEMRA_VERSION "\n"));
}

void TestCli::helpOfCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown"); // other commands' options

    const QStringList line = {"--address", "--baud",       "--parity",  "--stop-bits",
                              "--model",   "--turnaround", "--latency", "--trace"};
    QTest::newRow("scan") << "scan"
                          << line + QStringList{"--all", "--thorough", "--json", "zemra-cli scan "}
                          << QStringList{"--interval", "--new-address", "--bits"};
    QTest::newRow("read") << "read" << line + QStringList{"--json", "zemra-cli read "}
                          << QStringList{"--all", "--csv", "--new-baud"};
    QTest::newRow("watch") << "watch"
                           << line +
                                  QStringList{"--interval", "--count", "--csv", "zemra-cli watch "}
                           << QStringList{"--json", "--all", "--new-address"};
    QTest::newRow("set") << "set"
                         << line + QStringList{"--new-address", "--new-baud", "--bits",
                                               "zemra-cli set "}
                         << QStringList{"--json", "--all", "--interval"};
    QTest::newRow("arm") << "arm" << line + QStringList{"zemra-cli arm "}
                         << QStringList{"--json", "--all", "--interval", "--new-address"};
}

void TestCli::helpOfCommand()
{
    QFETCH(QString, command);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);

    const Run help = runCli({command, "--help"});
    QVERIFY2(help.exitCode == 0, qPrintable(describe(help)));
    QVERIFY(help.out.startsWith(QStringLiteral("Usage: zemra-cli %1 PORT").arg(command)));
    for (const QString &text : shown)
        QVERIFY2(help.out.contains(text), qPrintable(text));
    for (const QString &text : notShown)
        QVERIFY2(!help.out.contains(text), qPrintable(text));
    // Two or three examples, each a command line of this command.
    const int examples = help.out.count(QStringLiteral("\n    zemra-cli %1 ").arg(command));
    QVERIFY2(examples >= 2 && examples <= 3, qPrintable(help.out));
    // Also as "help COMMAND", and with a port and options around --help.
    QCOMPARE(runCli({"help", command}).out, help.out);
    QCOMPARE(runCli({command, "/dev/ttyUSB9", "-a", "3", "-h"}).out, help.out);
}

void TestCli::messagesInLocale_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QStringList missing = {"read", "/nonexistent"};
    const QString russianMissing = "zemra-cli: /nonexistent: нет такого порта";
    const QString englishMissing = "zemra-cli: /nonexistent: no such port";
    QTest::newRow("LANG=ru_RU.UTF-8")
        << QStringList{"LANG=ru_RU.UTF-8"} << missing << 3 << russianMissing;
    QTest::newRow("LANG=C") << QStringList{"LANG=C"} << missing << 3 << englishMissing;
    QTest::newRow("LC_ALL over LANG")
        << QStringList{"LANG=C", "LC_ALL=ru_RU.UTF-8"} << missing << 3 << russianMissing;
    QTest::newRow("LC_MESSAGES") << QStringList{"LC_MESSAGES=ru_RU.UTF-8"} << missing << 3
                                 << russianMissing;
    QTest::newRow("LANGUAGE") << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=ru"} << missing << 3
                              << russianMissing;
    QTest::newRow("LANG=de_DE.UTF-8, no German")
        << QStringList{"LANG=de_DE.UTF-8"} << missing << 3 << englishMissing;
    QTest::newRow("usage, Russian")
        << QStringList{"LANG=ru_RU.UTF-8"} << QStringList{"watch", "/dev/null", "--count", "0"} << 2
        << "zemra-cli: --count: «0»; укажите число опросов, 1 или больше";
    QTest::newRow("help, Russian") << QStringList{"LANG=ru_RU.UTF-8"} << QStringList{"--help"} << 0
                                   << "Использование: zemra-cli КОМАНДА ПОРТ [параметры]";
}

// The technician's language where the locale asks for Russian, English otherwise; the exit
// status is the same in both.
void TestCli::messagesInLocale()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const Run run = runCli(args, 60000, programEnvironment(environment));
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2((run.out + run.err).contains(message), qPrintable(describe(run)));
}

void TestCli::simMessagesInLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("no port, Russian")
        << "ru_RU.UTF-8" << QStringList() << "zemra-sim: не указан последовательный порт";
    QTest::newRow("no port, English")
        << "C.UTF-8" << QStringList() << "zemra-sim: no serial port given";
    QTest::newRow("bad value, Russian") << "ru_RU.UTF-8" << QStringList{"-a", "0", "x"}
                                        << "zemra-sim: неверное значение -a: «0» (от 1 до 247)";
    QTest::newRow("help, Russian")
        << "ru_RU.UTF-8" << QStringList{"--help"} << "Использование: zemra-sim [параметры] ПОРТ";
}

// The simulator speaks the locale's language too; its event lines do not change (the tests
// above read them under English).
void TestCli::simMessagesInLocale()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    if (SimProcess::executable().isEmpty())
        QSKIP("no zemra-sim in this build");
    const Run run =
        SimProcess::run(args, 10000, programEnvironment({QStringLiteral("LANG=") + lang}));
    QVERIFY2(run.exitCode == (args.contains(QStringLiteral("--help")) ? 0 : 2),
             qPrintable(describe(run)));
    QVERIFY2((run.out + run.err).contains(message), qPrintable(describe(run)));
}

void TestCli::missingPort()
{
    const Run run = runCli({"read", "/dev/ttyZEMRA-none"});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(QLatin1String("/dev/ttyZEMRA-none: no such port")),
             qPrintable(run.err));
}

void TestCli::notSerialPort_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("regular file") << QStringLiteral(ZEMRA_CLI) << 3
                                  << QStringLiteral(ZEMRA_CLI " is not a serial port: a regular "
                                                              "file");
    QTest::newRow("/dev/null") << "/dev/null" << 3
                               << "/dev/null is not a serial port: a device that is no terminal";
    QTest::newRow("folder") << "/tmp" << 3 << "/tmp is not a serial port: a folder";
    QTest::newRow("empty name") << "" << 2 << "the port's name is empty";
}

void TestCli::notSerialPort()
{
    QFETCH(QString, port);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    for (const char *command : {"read", "monitor"}) {
        const Run run = runCli({QLatin1String(command), port});
        QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
        QVERIFY2(run.err.contains(message), qPrintable(describe(run)));
        QVERIFY2(!run.err.contains(QLatin1String("ioctl")), qPrintable(describe(run)));
    }
}

void TestCli::bareNameOfFileHere()
{
    // "port1" with ./port1 here and no /dev/port1: the file here is meant.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(0, {"--fixed", "--absolute", "7"}), qPrintable(bus.sims[0].errorString()));
    QTemporaryDir here;
    QVERIFY(here.isValid());
    const QString name = QStringLiteral("zemra-port-%1").arg(::getpid());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/dev/") + name));
    QVERIFY(QFile::link(bus.line.masterPath(), here.filePath(name)));

    const Run run = runCli({"read", name}, 60000, programEnvironment(), here.path());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.out.trimmed(), QStringLiteral("absolute=7 relative=7 ref=0 captured=no"));
    QVERIFY2(
        run.err.contains(
            QStringLiteral("%1: no such device in /dev; taking %2").arg(name, here.filePath(name))),
        qPrintable(describe(run)));
}

void TestCli::setStdoutSameInEveryLocale()
{
    // Scripts read set's results: stdout is the same words under every locale, and only
    // stderr speaks the technician's language. A write whose answer is lost says so on
    // stderr, which shows that the Russian was loaded in the very run whose stdout stayed
    // English.
    struct Case
    {
        QStringList faults;
        QStringList out;
        QString err; // stderr in English, and in Russian
        QString errRu;
    };
    const QVector<Case> cases = {
        {{},
         {"confirmed: the device took address=12 baud=9600",
          "located: the device answers at address=12 baud=9600"},
         {},
         {}},
        {{"--no-answer", "1"},
         {"taken although not confirmed: the device answers at address=12 baud=9600"},
         "zemra-cli: set: not confirmed: no answer",
         QStringLiteral("zemra-cli: set: не подтверждено: нет ответа")},
    };
    for (const Case &c : cases) {
        QStringList outs;
        for (const char *lang : {"C.UTF-8", "ru_RU.UTF-8"}) {
            Bus bus(1);
            QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
            QVERIFY2(bus.start(0, QStringList{"--fixed"} + c.faults),
                     qPrintable(bus.sims[0].errorString()));
            const Run run =
                runCli({"set", bus.line.masterPath(), "--new-address", "12"}, 60000,
                       programEnvironment({QStringLiteral("LANG=") + QLatin1String(lang)}));
            QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
            outs << run.out;
            QCOMPARE(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.out);
            const bool russian = QByteArray(lang).startsWith("ru");
            QCOMPARE(run.err.trimmed(), russian ? c.errRu : c.err);
        }
        QCOMPARE(outs.at(1), outs.at(0));
    }
}

void TestCli::busyPort()
{
    // A running zemra-cli holds the port; a second one finds it busy.
    SpeedLine line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    ChildProgram holder;
    startCli(holder, {"watch", line.masterPath(), "--interval", "1000", "--count", "10"});
    QVERIFY(holder.waitForLines(1, 5000)); // the CSV header: the port is open
    const Run run = runCli({"read", line.masterPath()});
    endProcess(holder.process);
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains(QLatin1String("the port is busy")), qPrintable(run.err));
}

void TestCli::refusedSetting_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("refused");

    // A pseudo-terminal takes no parity, as an adapter may refuse a setting: the line is not
    // at what was asked and is not used, whatever the command.
    QTest::newRow("read, even") << QStringList{"read", "-p", "even"}
                                << "9600 baud, parity even, 2 stop bits";
    QTest::newRow("read, odd, 1 stop bit")
        << QStringList{"read", "-b", "38400", "-p", "odd", "-s", "1"}
        << "38400 baud, parity odd, 1 stop bits";
    QTest::newRow("scan") << QStringList{"scan", "-a", "1-3", "-b", "9600,19200", "-p", "even"}
                          << "9600 baud, parity even, 2 stop bits";
    QTest::newRow("watch") << QStringList{"watch", "--count", "3", "-p", "odd"}
                           << "9600 baud, parity odd, 2 stop bits";
    QTest::newRow("set") << QStringList{"set", "--new-address", "4", "-p", "even"}
                         << "9600 baud, parity even, 2 stop bits";
}

void TestCli::refusedSetting()
{
    QFETCH(QStringList, command);
    QFETCH(QString, refused);

    SpeedLine line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    QStringList args = command;
    args.insert(1, line.masterPath());
    const Run run = runCli(args);
    QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
    // Said once, and nothing asked of a device on a line at the wrong setting.
    QVERIFY2(run.err.count(
                 QStringLiteral("%1: the port refuses %2").arg(line.masterPath(), refused)) == 1,
             qPrintable(describe(run)));
    QVERIFY2(!run.err.contains(QLatin1String("answer")), qPrintable(describe(run)));
    QVERIFY2(!run.err.contains(QLatin1String("no device found")), qPrintable(describe(run)));
    QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
}

void TestCli::permissionDenied()
{
    if (::geteuid() == 0)
        QSKIP("root opens any file: the refusal needs an ordinary user");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyLocked"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(file.setPermissions(QFileDevice::Permissions()));
    const Run run = runCli({"read", path});
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(
        run.err.contains(QLatin1String("permission denied; add yourself to the dialout group")),
        qPrintable(run.err));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
