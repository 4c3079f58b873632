// zemra-cli when its port goes while it runs: the terminal hangs up (TIOCVHANGUP, what the
// kernel does to a USB adapter pulled out) or the program at its other end dies. Every
// command says so once and ends with exit 3, which the service's restart relies on; watch
// and monitor still write their summaries, files and MQTT goodbye. The real program against
// zemra-sim on its own port (watch) and on its bus with its own master (monitor), and against
// a device the test plays on a pseudo-terminal of its own (read, arm, set, scan).

#include "childprogram.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "prerequisite.h"
#include "simprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace {

// The poll interval of watch and the simulator's master, and the simulated device's
// turnaround: the loss comes while an answer is awaited, and every poll before it is answered
// with 180 ms to spare (watch gives the device the whole interval).
constexpr int IntervalMs = 300;
constexpr int SimTurnaroundMs = 100;
// From the loss to the end: the summaries, the report and the broker's goodbye take well under
// a second on a quiet machine. main's watch never ended.
constexpr int EndWithinMs = 5000;
// The device's turnaround allowed to read, arm, set and scan: the loss comes while they wait.
constexpr int TurnaroundMs = 3000;
constexpr int WaitMs = 10000;

enum class Loss
{
    HangUp,   // the terminal hung up under the program, as an unplugged adapter's
    OtherEnd, // the program at the other end died: zemra-sim killed, or the master closed
    NodeGone, // the port's name went from the file system (udev removes a by-id link)
};

enum class Outputs
{
    None,  // the CSV on stdout (watch), the lines on stdout (monitor)
    Files, // --csv, --metrics and --report
    Mqtt,  // --mqtt to a broker of the test's
};

// TIOCVHANGUP on an open descriptor of the terminal at path. qemu-user passes no such ioctl
// on (ENOTTY): under the emulator a native perl, which Debian always has, makes the call.
bool hangUpAt(int fd, const QString &path, QString &why)
{
    if (::ioctl(fd, TIOCVHANGUP) == 0)
        return true;
    const int error = errno;
    if (error == ENOTTY && !qEnvironmentVariableIsEmpty("ZEMRA_EMULATED")) {
        QProcess perl;
        perl.start(QStringLiteral("perl"),
                   {QStringLiteral("-e"),
                    QStringLiteral("sysopen(my $t, $ARGV[0], 2 | 0400 | 04000) or die \"$!\\n\";"
                                   "ioctl($t, 0x5437, 0) or die \"$!\\n\";"),
                    path});
        if (perl.waitForFinished(WaitMs) && perl.exitStatus() == QProcess::NormalExit &&
            perl.exitCode() == 0)
            return true;
        why = QStringLiteral("TIOCVHANGUP by perl: %1")
                  .arg(QString::fromLocal8Bit(perl.readAllStandardError()));
        return false;
    }
    why = QStringLiteral("TIOCVHANGUP: %1").arg(QString::fromLocal8Bit(strerror(error)));
    return false;
}

// What the kernel does to a USB serial port unplugged: every open file of the terminal is
// hung up. Opened here only now, after the program's open (root passes its exclusive lock),
// so that the monitor does not take the test for a second reader of a shared terminal.
bool hangUp(const QString &port, QString &why)
{
    const int fd = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = QStringLiteral("open %1: %2").arg(port, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const bool done = hangUpAt(fd, port, why);
    ::close(fd);
    return done;
}

int count(const QString &text, const QString &what)
{
    return text.count(what);
}

QStringList rowsOf(const QString &csv)
{
    QStringList rows = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!rows.isEmpty())
        rows.removeFirst(); // the header
    return rows;
}

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A pseudo-terminal the test plays the device's end of: the program opens path().
struct Terminal
{
    int master = -1;
    int slave = -1;
    QString name;

    Terminal()
    {
        char buffer[64] = {};
        if (::openpty(&master, &slave, buffer, nullptr, nullptr) != 0)
            return;
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        name = QString::fromLocal8Bit(buffer);
    }
    ~Terminal() { closeEnds(); }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    bool isValid() const { return master >= 0; }

    // Waits, the program's output collected meanwhile, until a request has arrived.
    bool waitForRequest(ChildProgram &program)
    {
        return program.waitFor(
            [this] {
                pollfd ready{master, POLLIN, 0};
                return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
            },
            WaitMs);
    }

    bool lose(Loss loss, QString &why)
    {
        if (loss == Loss::HangUp) {
            return hangUpAt(slave, name, why);
        }
        closeEnds();
        return true;
    }

    void closeEnds()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
        slave = master = -1;
    }
};

} // namespace

Q_DECLARE_METATYPE(Loss)
Q_DECLARE_METATYPE(Outputs)

class TestCliLostPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void watchAndMonitorEnd_data();
    void watchAndMonitorEnd();
    void commandWaitingForAnswerEnds_data();
    void commandWaitingForAnswerEnds();
    void portNamedRelativelyStays();
};

void TestCliLostPort::initTestCase()
{
    // TIOCVHANGUP needs CAP_SYS_ADMIN, as the virtual ports of the other tests need root.
    ZEMRA_REQUIRE(::geteuid() == 0, QStringLiteral("not root: TIOCVHANGUP needs CAP_SYS_ADMIN"));
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no zemra-sim (ZEMRA_SIM)"));
    const QString missing = MqttBroker::missingTools();
    ZEMRA_REQUIRE(
        missing.isEmpty(),
        QStringLiteral("missing %1 (mosquitto, mosquitto-clients, openssl)").arg(missing));
}

void TestCliLostPort::watchAndMonitorEnd_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<Loss>("loss");
    QTest::addColumn<Outputs>("outputs");
    for (const char *command : {"watch", "monitor"})
        for (const auto &[loss, lossName] :
             {std::pair{Loss::HangUp, "hang-up"}, std::pair{Loss::OtherEnd, "simulator killed"}})
            for (const auto &[outputs, outputsName] :
                 {std::pair{Outputs::None, "stdout"}, std::pair{Outputs::Files, "files"},
                  std::pair{Outputs::Mqtt, "mqtt"}})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3")
                                             .arg(QLatin1String(command), QLatin1String(lossName),
                                                  QLatin1String(outputsName))))
                    << QString::fromLatin1(command) << loss << outputs;
    // The terminal itself still there: only its name says the device has gone.
    for (const char *command : {"watch", "monitor"})
        QTest::newRow(qPrintable(QStringLiteral("%1, link removed, stdout").arg(command)))
            << QString::fromLatin1(command) << Loss::NodeGone << Outputs::None;
}

void TestCliLostPort::watchAndMonitorEnd()
{
    QFETCH(QString, command);
    QFETCH(Loss, loss);
    QFETCH(Outputs, outputs);
    const bool watch = command == QLatin1String("watch");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString port = dir.filePath(QStringLiteral("port"));
    // watch polls the simulator on its own port; monitor listens on the bus where the
    // simulator's own master polls its device.
    SimProcess sim;
    const QStringList playing{"--fixed", "--absolute", "1520", "--turnaround",
                              QString::number(SimTurnaroundMs)};
    const QStringList simArgs =
        (watch ? QStringList{"--pty", port}
               : QStringList{"--poll", QString::number(IntervalMs), "--listen", port}) +
        playing;
    QVERIFY2(sim.startWith(simArgs), qPrintable(sim.errorString()));

    QStringList args{command, port};
    if (watch)
        args << "--interval" << QString::number(IntervalMs) << "--trace"; // the sends
    const QString csv = dir.filePath(QStringLiteral("run.csv"));
    const QString metrics = dir.filePath(QStringLiteral("run.prom"));
    const QString report = dir.filePath(QStringLiteral("run.html"));
    MqttBroker broker;
    MqttSubscriber dashboard;
    if (outputs == Outputs::Files)
        args << "--csv" << csv << "--metrics" << metrics << "--report" << report;
    if (outputs == Outputs::Mqtt) {
        QVERIFY2(broker.start({}), qPrintable(broker.errorString()));
        QVERIFY2(dashboard.start(broker.port()), qPrintable(dashboard.errorString()));
        args << "--mqtt" << broker.url() << "--mqtt-id"
             << "cell-9";
    }

    ChildProgram cli;
    QVERIFY(cli.start(QStringLiteral(ZEMRA_CLI), args));
    // A few answered polls first: what the run did before the loss is what it reports.
    if (watch)
        QVERIFY2(cli.waitFor([&] { return sim.requests().size() >= 3; }, WaitMs),
                 qPrintable(sim.allOutput() + QString::fromUtf8(cli.err)));
    else
        QVERIFY2(cli.waitFor([&] { return cli.lines() >= 3; }, WaitMs),
                 qPrintable(QString::fromUtf8(cli.err)));

    // While an answer is awaited: watch's trace shows each request as it is sent, and the
    // device answers a turnaround later. The simulator logs a request with its answer: the
    // monitor loses its port between two polls (tst_cli_monitor cuts an exchange short).
    const auto sends = [&] { return cli.err.count(" ms > "); };
    const int requested = watch ? sends() : int(sim.requests().size());
    QVERIFY(cli.waitFor([&] { return (watch ? sends() : int(sim.requests().size())) > requested; },
                        WaitMs));
    QString why;
    if (loss == Loss::HangUp)
        QVERIFY2(hangUp(port, why), qPrintable(why));
    else if (loss == Loss::NodeGone)
        QVERIFY(QFile::remove(port));
    else
        QCOMPARE(sim.stop(SIGKILL), -1); // killed: no exit code of its own
    const Run run = cli.finish(EndWithinMs);
    QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
    // Once, not once a poll.
    QVERIFY2(count(run.err, QStringLiteral("the port has gone")) == 1, qPrintable(describe(run)));

    // Every poll it counts was answered, and each is one record: none for the request the
    // loss cut short, none after it.
    const QString records = outputs == Outputs::Files ? readAll(csv) : run.out;
    // CSV with its header, or the monitor's lines.
    const bool isCsv = watch || outputs == Outputs::Files;
    QStringList rows = isCsv ? rowsOf(records) : records.split('\n', Qt::SkipEmptyParts);
    // The monitor may begin between a request and its answer.
    if (!watch && !rows.isEmpty() && rows.first().contains(QLatin1String("unasked answer")))
        rows.removeFirst();
    QVERIFY2(rows.size() >= 2, qPrintable(records + describe(run)));
    for (const QString &row : rows)
        QVERIFY2(row.contains(isCsv ? QStringLiteral(",ok,") : QStringLiteral(" ok ")),
                 qPrintable(row + '\n' + describe(run)));
    const int polls = rows.size();
    const QString summary =
        watch ? QStringLiteral("%1 packets, 0 errors").arg(polls)
              : QStringLiteral("address 1: %1 requests, %1 answers, 0 missing").arg(polls);
    QVERIFY2(run.err.contains(summary), qPrintable(summary + '\n' + describe(run)));

    if (outputs == Outputs::Files) {
        const QString prom = readAll(metrics);
        const QRegularExpression ok(
            QStringLiteral(R"(zemra_requests_total\{[^}]*address="1"[^}]*status="ok"\} (\d+))"));
        const auto m = ok.match(prom);
        QVERIFY2(m.hasMatch(), qPrintable(prom));
        QCOMPARE(m.captured(1).toInt(), polls);
        // The report counts every row of the CSV as a poll (an answer that the monitor heard
        // without its request, as it began between them, too), and none as an error.
        const QString html = readAll(report);
        const QString verdict = QStringLiteral("0 errors in %1 polls").arg(rowsOf(records).size());
        QVERIFY2(html.contains(verdict), qPrintable(verdict + '\n' + html.left(2000)));
    }
    if (outputs == Outputs::Mqtt) {
        const QByteArray device = watch ? "cell-9" : "cell-9-1";
        QVERIFY(dashboard.waitFor("/devices/" + device + "/controls/absolute", "1520", WaitMs));
        // The bus is offline once the run has ended.
        QVERIFY2(dashboard.waitFor("/zemra/cell-9/online", "0", WaitMs), qPrintable(broker.log()));
    }
}

void TestCliLostPort::commandWaitingForAnswerEnds_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Loss>("loss");
    const QString turnaround = QString::number(TurnaroundMs);
    const QList<QPair<const char *, QStringList>> commands{
        {"read", {"read", "-a", "1", "--turnaround", turnaround}},
        {"arm", {"arm", "-a", "1", "--turnaround", turnaround}},
        {"set", {"set", "-a", "1", "--new-address", "2", "--turnaround", turnaround}},
        {"scan", {"scan", "-a", "1-20", "-b", "9600", "--turnaround", turnaround}},
    };
    for (const auto &[name, args] : commands) {
        QTest::newRow(qPrintable(QStringLiteral("%1, hang-up").arg(QLatin1String(name))))
            << args << Loss::HangUp;
        QTest::newRow(qPrintable(QStringLiteral("%1, other end closed").arg(QLatin1String(name))))
            << args << Loss::OtherEnd;
    }
}

void TestCliLostPort::commandWaitingForAnswerEnds()
{
    // The device has all the turnaround to answer; the port goes while the command waits.
    QFETCH(QStringList, args);
    QFETCH(Loss, loss);
    Terminal line;
    QVERIFY(line.isValid());
    ChildProgram cli;
    args.insert(1, line.name);
    QVERIFY(cli.start(QStringLiteral(ZEMRA_CLI), args));
    QVERIFY2(line.waitForRequest(cli), cli.err.constData());
    QElapsedTimer sinceLoss;
    sinceLoss.start();
    QString why;
    QVERIFY2(line.lose(loss, why), qPrintable(why));
    const Run run = cli.finish(WaitMs);
    QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
    QVERIFY2(count(run.err, QStringLiteral("the port has gone")) == 1, qPrintable(describe(run)));
    // Nothing blamed on the device, the setting or the search: the port went.
    for (const char *blame : {"no answer", "not confirmed", "no device found", "refuse", "lost"})
        QVERIFY2(!run.err.contains(QLatin1String(blame)), qPrintable(describe(run)));
    QVERIFY2(run.out.isEmpty(), qPrintable(describe(run)));
    // At once, not when the device's turnaround would have run out.
    QVERIFY2(sinceLoss.elapsed() < TurnaroundMs, qPrintable(describe(run)));
}

void TestCliLostPort::portNamedRelativelyStays()
{
    // "./port" is a path to the serial library, not a name in /dev: its node is there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SimProcess sim;
    QVERIFY2(sim.startWith({"--pty", dir.filePath(QStringLiteral("port"))}),
             qPrintable(sim.errorString()));
    const Run run = runCli({"watch", "./port", "--interval", "50", "--count", "3"}, WaitMs,
                           programEnvironment(), dir.path());
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(rowsOf(run.out).size(), 3);
    QVERIFY2(!run.err.contains(QLatin1String("the port has gone")), qPrintable(describe(run)));
}

QTEST_GUILESS_MAIN(TestCliLostPort)
#include "tst_cli_lost_port.moc"
