// zemra-cli watch and monitor publishing to a real mosquitto that the test starts: the
// retained values a dashboard sees, the error flag of a stalled device, a broker killed and
// restarted mid-run (no gap in the polling, the values back), the last will of a killed
// zemra-cli, a broker absent at start, and the credentials and certificates refused at once.

#include "childprogram.h"
#include "mbpollmaster.h"
#include "mqttbroker.h"
#include "mqttsubscriber.h"
#include "prerequisite.h"
#include "simprocess.h"
#include "speedline.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <vector>

namespace {

constexpr int Address = 3;
constexpr int Baud = 38400;
// The simulator's fixed values, which the broker must end up holding.
constexpr int Absolute = 123456;
constexpr int Relative = -789;
constexpr int RefMark = 4242;
// Waits for a broker message or a line; far above what a quiet machine needs (well under 1 s;
// a reconnection after a restart, the backoff's few seconds).
constexpr int WaitMs = 45000;

const QStringList fixedValues{"--fixed",
                              "--absolute",
                              QString::number(Absolute),
                              "--relative",
                              QString::number(Relative),
                              "--ref-mark",
                              QString::number(RefMark)};

QByteArray controlTopic(const QString &device, const char *control)
{
    return QStringLiteral("/devices/%1/controls/%2").arg(device, QLatin1String(control)).toUtf8();
}

// Starts zemra-cli in the background with a case's own settings on top of the test's
// environment. A password of the developer's own is never passed on: only a case's own.
bool launchCli(ChildProgram &cli, const QStringList &args, const QStringList &environment = {})
{
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove(QStringLiteral("ZEMRA_MQTT_PASSWORD"));
    return startCli(cli, args, programEnvironment(environment, base));
}

// Lines of err that contain text.
int linesWith(const QString &err, const QString &text)
{
    return err.split(QLatin1Char('\n')).filter(text).size();
}

// The longest time between two requests the simulator received, in ms; where, in *where.
double longestGapMs(const QStringList &requests, QString *where = nullptr)
{
    static const QRegularExpression at(QStringLiteral(" t=([0-9.]+)"));
    double longest = 0;
    double previous = -1;
    for (const QString &line : requests) {
        const auto m = at.match(line);
        if (!m.hasMatch())
            continue;
        const double t = m.captured(1).toDouble();
        if (previous >= 0 && (t - previous) * 1000 > longest) {
            longest = (t - previous) * 1000;
            if (where)
                *where = QStringLiteral("%1 ms before: %2").arg(longest).arg(line);
        }
        previous = t;
    }
    return longest;
}

// A line of pseudo-terminals with one simulated device on it, and a listener's tap.
struct Bus
{
    explicit Bus(int tapLatencyMs = -1) : line(1, 0, tapLatencyMs) {}

    SpeedLine line;
    SimProcess sim;

    bool start(const QString &model, const QStringList &options)
    {
        return sim.start(line.devicePath(),
                         QStringList{"--pace", "-m", model, "-a", QString::number(Address), "-b",
                                     QString::number(Baud)} +
                             options);
    }
};

QStringList watchArgs(const Bus &bus, const QString &model, const QString &broker)
{
    return {"watch",      bus.line.masterPath(),
            "-a",         QString::number(Address),
            "-b",         QString::number(Baud),
            "-m",         model,
            "--interval", "50",
            "--mqtt",     broker,
            "--mqtt-id",  "cell-7"};
}

// mbpoll reading the coordinates (or the reference mark) of the device once, as a machine's
// master does.
bool pollOnce(const QString &port, bool coil, QString &why)
{
    MbpollPoll poll;
    poll.port = port;
    poll.addresses = QString::number(Address);
    poll.baud = Baud;
    if (coil)
        poll.what = mbpollRead(QStringLiteral("0"), 0, 1);
    const MbpollRun run = runMbpoll(poll, 30000);
    why = run.output;
    return run.ended();
}

} // namespace

class TestCliMqtt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void valuesAtTheBroker_data();
    void valuesAtTheBroker();
    void stalledDeviceFlagged();
    void brokerRestartCostsNoPoll();
    void brokerAbsentAtStart();
    void lastWillWhenKilled();
    void idTakenAsItStands_data();
    void idTakenAsItStands();
    void refusedAtOnce_data();
    void refusedAtOnce();
    void refusedLoginEndsCleanlyEveryTime();
};

void TestCliMqtt::initTestCase()
{
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no zemra-sim (ZEMRA_SIM)"));
    const QString missing = MqttBroker::missingTools();
    ZEMRA_REQUIRE(
        missing.isEmpty(),
        QStringLiteral("missing %1 (mosquitto, mosquitto-clients, openssl)").arg(missing));
    ZEMRA_REQUIRE(mbpollInstalled(), QStringLiteral("no mbpoll (the Debian package mbpoll)"));
}

void TestCliMqtt::valuesAtTheBroker_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("model");

    QTest::newRow("watch, ЗЕМРА-А") << "watch"
                                    << "A";
    QTest::newRow("watch, ЗЕМРА-Б") << "watch"
                                    << "B";
    QTest::newRow("monitor, ЗЕМРА-А") << "monitor"
                                      << "A";
    QTest::newRow("monitor, ЗЕМРА-Б") << "monitor"
                                      << "B";
}

void TestCliMqtt::valuesAtTheBroker()
{
    QFETCH(QString, command);
    QFETCH(QString, model);
    const bool watch = command == QLatin1String("watch");

    MqttBroker broker;
    QVERIFY2(broker.start({}), qPrintable(broker.errorString()));
    Bus bus(16);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start(model, fixedValues), qPrintable(bus.sim.errorString()));

    // watch names one address: the device is the id itself; monitor hears every address.
    const QString device =
        watch ? QStringLiteral("cell-7") : QStringLiteral("cell-7-%1").arg(Address);
    const QByteArray absolute = controlTopic(device, "absolute");
    // Published once this subscriber has seen it.
    MqttSubscriber live;
    QVERIFY2(live.start(broker.port()), qPrintable(live.errorString()));
    ChildProgram cli;
    if (watch) {
        QVERIFY(launchCli(cli, watchArgs(bus, model, broker.url()) << "--count"
                                                                   << "12"));
        QCOMPARE(cli.finish(WaitMs).exitCode, 0);
    } else {
        QVERIFY(launchCli(cli, {"monitor", bus.line.tapPath(), "-b", QString::number(Baud), "-m",
                                model, "--mqtt", broker.url(), "--mqtt-id", "cell-7"}));
        QVERIFY2(cli.waitForErr("listening on", WaitMs), qPrintable(cli.errText()));
        QString why;
        for (int round = 0; round < 3; ++round) {
            QVERIFY2(pollOnce(bus.line.masterPath(), false, why), qPrintable(why));
            // ЗЕМРА-Б refuses the reference-mark read: that would be a failed read.
            if (model == QLatin1String("A"))
                QVERIFY2(pollOnce(bus.line.masterPath(), true, why), qPrintable(why));
        }
    }

    QVERIFY2(live.waitFor(absolute, QByteArray::number(Absolute), WaitMs),
             qPrintable(cli.errText() + broker.log()));
    // A dashboard that joins now: every value retained, as the simulator holds it.
    MqttSubscriber dashboard;
    QVERIFY2(dashboard.start(broker.port()), qPrintable(dashboard.errorString()));
    QVERIFY2(dashboard.waitFor(absolute, QByteArray::number(Absolute), WaitMs),
             qPrintable(cli.errText() + broker.log()));
    QVERIFY(
        dashboard.waitFor(controlTopic(device, "relative"), QByteArray::number(Relative), WaitMs));
    QVERIFY(
        dashboard.waitFor(controlTopic(device, "reference"), QByteArray::number(RefMark), WaitMs));
    // The failed reads of this run, as zemra-cli's own summary counts them.
    QVERIFY(dashboard.waitForCount(controlTopic(device, "errors"), 1, WaitMs));
    if (watch) {
        static const QRegularExpression summary(QStringLiteral("(\\d+) packets, (\\d+) errors"));
        const auto counted = summary.match(cli.errText());
        QVERIFY2(counted.hasMatch(), qPrintable(cli.errText()));
        QCOMPARE(*dashboard.last(controlTopic(device, "errors")), counted.captured(2).toUtf8());
    }
    if (model == QLatin1String("A"))
        QVERIFY(dashboard.waitFor(controlTopic(device, "reference_captured"), "0", WaitMs));
    // An empty payload clears a retained message: a device that answers leaves no flag.
    const QByteArray metaTopic = "/devices/" + device.toUtf8() + "/meta";
    QVERIFY(dashboard.waitForCount(metaTopic, 1, WaitMs));
    QCOMPARE(dashboard.payloads(absolute + "/meta/error").size(), 0);
    const QJsonObject meta = QJsonDocument::fromJson(*dashboard.last(metaTopic)).object();
    const QString port = watch ? bus.line.masterPath() : bus.line.tapPath();
    QCOMPARE(meta.value("title").toObject().value("en").toString(),
             QStringLiteral("ZEMRA-%1 at %2, address %3")
                 .arg(model, port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port)
                 .arg(Address));
    QCOMPARE(meta.value("availability").toString(), QStringLiteral("/zemra/cell-7/online"));
    for (const auto &m : dashboard.messages())
        QVERIFY2(m.retained, m.topic.constData());

    if (!watch) {
        QVERIFY(dashboard.waitFor("/zemra/cell-7/online", "1", WaitMs));
        QCOMPARE(cli.interrupt(WaitMs).exitCode, 130);
        QCOMPARE(bus.line.tapBytesWritten(), qint64(0));
    }
    // A clean end says so itself: the bus is offline.
    QVERIFY(dashboard.waitFor("/zemra/cell-7/online", "0", WaitMs));
}

void TestCliMqtt::stalledDeviceFlagged()
{
    constexpr int Silent = 20;
    MqttBroker broker;
    QVERIFY2(broker.start({}), qPrintable(broker.errorString()));
    Bus bus;
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start("A", fixedValues +
                                QStringList{"--no-answer", QStringLiteral("%1@6").arg(Silent)}),
             qPrintable(bus.sim.errorString()));
    MqttSubscriber dashboard;
    QVERIFY2(dashboard.start(broker.port()), qPrintable(dashboard.errorString()));

    ChildProgram cli;
    QVERIFY(launchCli(cli, watchArgs(bus, "A", broker.url()) << "--count"
                                                             << "60"));
    QCOMPARE(cli.finish(WaitMs).exitCode, 0);
    const QStringList requests = bus.sim.requests();
    QCOMPARE(requests.filter(QStringLiteral("fault no-answer")).size(), Silent);

    // Cleared at the start, set while the device is silent, cleared when it answers again, for
    // every value read from the device; only on a change. (A loaded machine may add a read
    // that came too late, and so a flag more: the flags alternate all the same.)
    static const QRegularExpression summary(QStringLiteral("(\\d+) packets, (\\d+) errors"));
    const auto counted = summary.match(cli.errText());
    QVERIFY2(counted.hasMatch(), qPrintable(cli.errText()));
    QVERIFY(counted.captured(2).toInt() >= Silent);
    // The offline mark is the run's last message: everything before it has come.
    QVERIFY(dashboard.waitFor("/zemra/cell-7/online", "0", WaitMs));
    // The run ends flagged only if its last read failed.
    const QString lastRow = QString::fromUtf8(cli.out).trimmed().section(QLatin1Char('\n'), -1);
    // The status is the sixth column (time, absolute, relative, ref, captured, status, ...).
    const QByteArray lastFlag =
        lastRow.section(QLatin1Char(','), 5, 5) == QLatin1String("ok") ? "" : "r";
    for (const char *control : {"absolute", "relative", "reference", "reference_captured"}) {
        const QVector<QByteArray> flags =
            dashboard.payloads(controlTopic("cell-7", control) + "/meta/error");
        QVERIFY2(flags.size() >= 3, control);
        for (int i = 0; i < flags.size(); ++i)
            QCOMPARE(flags[i], QByteArray(i % 2 == 0 ? "" : "r"));
        QVERIFY2(flags.last() == lastFlag, qPrintable(lastRow));
    }
    QVERIFY(
        dashboard.waitFor(controlTopic("cell-7", "errors"), counted.captured(2).toUtf8(), WaitMs));
    QCOMPARE(dashboard.payloads(controlTopic("cell-7", "errors") + "/meta/error").size(), 0);
}

void TestCliMqtt::brokerRestartCostsNoPoll()
{
    constexpr int IntervalMs = 50;
    // A poll held up by the broker would wait for a connection: seconds, not this.
    constexpr double LongestGapMs = IntervalMs + 950;
    MqttBroker broker;
    QVERIFY2(broker.start({}), qPrintable(broker.errorString()));
    Bus bus;
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start("A", fixedValues), qPrintable(bus.sim.errorString()));
    ChildProgram cli;
    QVERIFY(launchCli(cli, watchArgs(bus, "A", broker.url())));
    const QByteArray absolute = controlTopic("cell-7", "absolute");
    {
        MqttSubscriber before;
        QVERIFY2(before.start(broker.port()), qPrintable(before.errorString()));
        QVERIFY2(before.waitFor(absolute, QByteArray::number(Absolute), WaitMs),
                 qPrintable(cli.errText()));
    }

    broker.kill();
    QVERIFY2(cli.waitForErr("connection lost", WaitMs), qPrintable(cli.errText()));
    // Polling goes on while the broker is away.
    const int polled = bus.sim.requests().size();
    const QDeadlineTimer away(WaitMs);
    while (bus.sim.requests().size() < polled + 40 && !away.hasExpired())
        QTest::qWait(20);
    QVERIFY(bus.sim.requests().size() >= polled + 40);

    QVERIFY2(broker.restart(), qPrintable(broker.errorString()));
    // Nothing was kept: what the broker holds now was published again after the reconnection,
    // the values although they never changed.
    MqttSubscriber after;
    QVERIFY2(after.start(broker.port()), qPrintable(after.errorString()));
    QVERIFY2(after.waitFor(absolute, QByteArray::number(Absolute), WaitMs),
             qPrintable(cli.errText()));
    QVERIFY(
        after.waitFor(controlTopic("cell-7", "reference"), QByteArray::number(RefMark), WaitMs));
    QVERIFY(after.waitForCount("/devices/cell-7/meta", 1, WaitMs));
    QVERIFY(after.waitForCount(absolute + "/meta", 1, WaitMs));
    QVERIFY(after.waitFor("/zemra/cell-7/online", "1", WaitMs));
    QVERIFY(cli.waitForErr("connected, publishing", WaitMs));
    QCOMPARE(cli.interrupt(WaitMs).exitCode, 130);

    const QStringList requests = bus.sim.requests();
    const double gap = longestGapMs(requests);
    QVERIFY2(gap < LongestGapMs,
             qPrintable(QStringLiteral("a gap of %1 ms between polls").arg(gap)));
    // One line when the connection went, one when it came back: not one per poll.
    const QString err = cli.errText();
    QCOMPARE(linesWith(err, QStringLiteral("connection lost")), 1);
    QCOMPARE(linesWith(err, QStringLiteral("connected, publishing")), 1);
}

void TestCliMqtt::brokerAbsentAtStart()
{
    const int port = freeLocalPort();
    QVERIFY(port != 0);
    Bus bus;
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start("A", fixedValues), qPrintable(bus.sim.errorString()));
    ChildProgram cli;
    QVERIFY(launchCli(cli, watchArgs(bus, "A", QStringLiteral("mqtt://127.0.0.1:%1").arg(port))));
    QVERIFY2(cli.waitForErr("cannot reach it", WaitMs), qPrintable(cli.errText()));
    QVERIFY(!bus.sim.waitForLine(QStringLiteral("req n=20 "), WaitMs).isEmpty());

    MqttBroker broker;
    QVERIFY2(broker.start({false, false, port}), qPrintable(broker.errorString()));
    MqttSubscriber dashboard;
    QVERIFY2(dashboard.start(broker.port()), qPrintable(dashboard.errorString()));
    QVERIFY2(
        dashboard.waitFor(controlTopic("cell-7", "absolute"), QByteArray::number(Absolute), WaitMs),
        qPrintable(cli.errText()));
    QVERIFY(dashboard.waitFor("/zemra/cell-7/online", "1", WaitMs));
    QCOMPARE(cli.interrupt(WaitMs).exitCode, 130);
    const QString err = cli.errText();
    QCOMPARE(linesWith(err, QStringLiteral("cannot reach it")), 1);
    QCOMPARE(linesWith(err, QStringLiteral("connected, publishing")), 1);
    QString where;
    QVERIFY2(longestGapMs(bus.sim.requests(), &where) < 1000, qPrintable(where + "\n" + err));
}

void TestCliMqtt::lastWillWhenKilled()
{
    MqttBroker broker;
    QVERIFY2(broker.start({}), qPrintable(broker.errorString()));
    Bus bus;
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start("A", fixedValues), qPrintable(bus.sim.errorString()));
    MqttSubscriber dashboard;
    QVERIFY2(dashboard.start(broker.port()), qPrintable(dashboard.errorString()));
    ChildProgram cli;
    QVERIFY(launchCli(cli, watchArgs(bus, "A", broker.url())));
    QVERIFY2(dashboard.waitFor("/zemra/cell-7/online", "1", WaitMs), qPrintable(cli.errText()));
    QVERIFY(cli.sendSignal(SIGKILL));
    cli.finish(WaitMs);
    // No goodbye: the broker sends the last will, retained for whoever joins later.
    QVERIFY(dashboard.waitFor("/zemra/cell-7/online", "0", WaitMs));
    MqttSubscriber later;
    QVERIFY2(later.start(broker.port()), qPrintable(later.errorString()));
    QVERIFY(later.waitFor("/zemra/cell-7/online", "0", WaitMs));
}

void TestCliMqtt::idTakenAsItStands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("addresses"); // watch's -a
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("device"); // the device's name at the broker; or the refusal

    // A placeholder in the id is text, whichever name the run gives the device.
    QTest::newRow("watch, two addresses") << "watch"
                                          << "3,4"
                                          << "line%1x"
                                          << "line%1x-3";
    QTest::newRow("watch, one address") << "watch"
                                        << "3"
                                        << "50%2"
                                        << "50%2";
    QTest::newRow("monitor") << "monitor"
                             << ""
                             << "p%1%2"
                             << "p%1%2-3";
    // Its topics would exceed MQTT's 65,535 bytes: refused before any broker hears of it.
    QTest::newRow("too long for a topic")
        << "watch"
        << "3" << QString(65600, QLatin1Char('a')) << "the name takes 65600 bytes of UTF-8";
}

void TestCliMqtt::idTakenAsItStands()
{
    QFETCH(QString, command);
    QFETCH(QString, addresses);
    QFETCH(QString, id);
    QFETCH(QString, device);
    const bool refused = device.contains(QLatin1Char(' '));

    MqttBroker broker;
    QVERIFY2(broker.start({}), qPrintable(broker.errorString()));
    Bus bus(16);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start("A", fixedValues), qPrintable(bus.sim.errorString()));
    MqttSubscriber dashboard;
    QVERIFY2(dashboard.start(broker.port()), qPrintable(dashboard.errorString()));

    ChildProgram cli;
    if (command == QLatin1String("watch")) {
        QVERIFY(launchCli(cli, {"watch", bus.line.masterPath(), "-a", addresses, "-b",
                                QString::number(Baud), "--interval", "50", "--count", "6", "--mqtt",
                                broker.url(), "--mqtt-id", id}));
        const int status = cli.finish(WaitMs).exitCode;
        if (refused) {
            QCOMPARE(status, 2);
            const QStringList lines = cli.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(lines.value(0).startsWith(QLatin1String("zemra-cli: --mqtt-id: ")) &&
                         lines.value(0).contains(device) && lines.value(0).size() < 200,
                     qPrintable(cli.errText().left(400)));
            QCOMPARE(bus.sim.requests().size(), 0);
            return;
        }
        // Address 4 has no device; 3 answered.
        QVERIFY2(status == 0, qPrintable(cli.errText()));
    } else {
        QVERIFY(launchCli(cli, {"monitor", bus.line.tapPath(), "-b", QString::number(Baud),
                                "--mqtt", broker.url(), "--mqtt-id", id}));
        QVERIFY2(cli.waitForErr("listening on", WaitMs), qPrintable(cli.errText()));
        QString why;
        QVERIFY2(pollOnce(bus.line.masterPath(), false, why), qPrintable(why));
    }
    QVERIFY2(
        dashboard.waitFor(controlTopic(device, "absolute"), QByteArray::number(Absolute), WaitMs),
        qPrintable(cli.errText() + broker.log()));
    const QByteArray availability = "/zemra/" + id.toUtf8() + "/online";
    QVERIFY(dashboard.waitForCount(availability, 1, WaitMs));
    const QByteArray metaTopic = "/devices/" + device.toUtf8() + "/meta";
    QVERIFY(dashboard.waitForCount(metaTopic, 1, WaitMs));
    const QJsonObject meta = QJsonDocument::fromJson(*dashboard.last(metaTopic)).object();
    QCOMPARE(meta.value("availability").toString(), QString::fromUtf8(availability));
    if (command == QLatin1String("monitor"))
        QCOMPARE(cli.interrupt(WaitMs).exitCode, 130);
    // Every device topic is one the run's names make.
    for (const auto &m : dashboard.messages())
        QVERIFY2(m.topic == availability || m.topic.startsWith("/devices/" + id.toUtf8() + "-") ||
                     m.topic.startsWith("/devices/" + id.toUtf8() + "/"),
                 m.topic.constData());
}

void TestCliMqtt::refusedAtOnce_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("otherHost");      // the broker's certificate names another host
    QTest::addColumn<QStringList>("options"); // {PASSWORDFILE} and {CA}, {OTHERCA} filled in
    QTest::addColumn<QString>("password");    // ZEMRA_MQTT_PASSWORD, or none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString good = QLatin1String(MqttBroker::Password);
    QTest::newRow("wrong password") << false << false << QStringList{"--mqtt-user", "line4"}
                                    << "wrong" << 4 << "the user name or password was refused";
    QTest::newRow("no password") << false << false << QStringList{"--mqtt-user", "line4"} << "" << 4
                                 << "the user name or password was refused";
    QTest::newRow("anonymous") << false << false << QStringList{} << "" << 4
                               << "the user name or password was refused";
    QTest::newRow("CA that signed nothing of it")
        << true << false << QStringList{"--mqtt-user",    "line4",         "--mqtt-password-file",
                                        "{PASSWORDFILE}", "--mqtt-cafile", "{OTHERCA}"}
        << "" << 4 << "its certificate was not accepted";
    QTest::newRow("the system's CAs")
        << true << false << QStringList{"--mqtt-user", "line4"} << good << 4
        << "give the CA that signed it with --mqtt-cafile";
    QTest::newRow("host name not in the certificate")
        << true << true << QStringList{"--mqtt-user",    "line4",         "--mqtt-password-file",
                                       "{PASSWORDFILE}", "--mqtt-cafile", "{CA}"}
        << "" << 4 << "does it name the host 127.0.0.1?";
    // And the right ones are taken.
    QTest::newRow("password from the environment")
        << false << false << QStringList{"--mqtt-user", "line4"} << good << 0 << "";
    QTest::newRow("TLS, password from a file")
        << true << false << QStringList{"--mqtt-user",    "line4",         "--mqtt-password-file",
                                        "{PASSWORDFILE}", "--mqtt-cafile", "{CA}"}
        << "" << 0 << "";
}

void TestCliMqtt::refusedAtOnce()
{
    QFETCH(bool, tls);
    QFETCH(bool, otherHost);
    QFETCH(QStringList, options);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    MqttBroker broker;
    QVERIFY2(broker.start({true, tls, 0, otherHost}), qPrintable(broker.errorString()));
    const QString passwordFile =
        broker.writeFile(QStringLiteral("password"), QByteArray(MqttBroker::Password) + "\n");
    options.replaceInStrings(QStringLiteral("{PASSWORDFILE}"), passwordFile);
    options.replaceInStrings(QStringLiteral("{CA}"), broker.caFile());
    options.replaceInStrings(QStringLiteral("{OTHERCA}"), broker.otherCaFile());
    Bus bus;
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start("A", fixedValues), qPrintable(bus.sim.errorString()));
    MqttSubscriber dashboard;
    QVERIFY2(dashboard.start(broker.port(), "#", MqttBroker::User, MqttBroker::Password),
             qPrintable(dashboard.errorString()));

    ChildProgram cli;
    QStringList args = watchArgs(bus, "A", tls ? broker.tlsUrl() : broker.url());
    QVERIFY(launchCli(cli,
                      args << "--count"
                           << "5" << options,
                      password.isEmpty() ? QStringList{}
                                         : QStringList{"ZEMRA_MQTT_PASSWORD=" + password}));
    QCOMPARE(cli.finish(WaitMs).exitCode, exitCode);
    const QString err = cli.errText();
    QVERIFY2(!err.contains(QLatin1String(MqttBroker::Password)), qPrintable(err));
    if (exitCode == 0) {
        QVERIFY2(dashboard.waitFor(controlTopic("cell-7", "absolute"), QByteArray::number(Absolute),
                                   WaitMs),
                 qPrintable(err));
        return;
    }
    QVERIFY2(err.contains(message), qPrintable(err));
    // At once: before the first poll.
    QCOMPARE(bus.sim.requests().size(), 0);
}

// The end of a refused run stops libmosquitto's thread while it may still be in the midst of
// the refusal: the exit status must be the refusal's every time, never a crash.
void TestCliMqtt::refusedLoginEndsCleanlyEveryTime()
{
    MqttBroker broker;
    QVERIFY2(broker.start({true, false, 0, false}), qPrintable(broker.errorString()));
    Bus bus;
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.start("A", fixedValues), qPrintable(bus.sim.errorString()));
    constexpr int Runs = 20;
    for (int run = 0; run < Runs; ++run) {
        ChildProgram cli;
        QVERIFY(launchCli(cli,
                          watchArgs(bus, "A", broker.url()) << "--count"
                                                            << "5"
                                                            << "--mqtt-user"
                                                            << "line4",
                          {"ZEMRA_MQTT_PASSWORD=wrong"}));
        const int status = cli.finish(WaitMs).exitCode;
        QVERIFY2(status == 4, qPrintable(QStringLiteral("run %1: exit %2, %3 exit: %4")
                                             .arg(run)
                                             .arg(status)
                                             .arg(cli.process.exitStatus() == QProcess::CrashExit
                                                      ? QStringLiteral("crashed")
                                                      : QStringLiteral("normal"))
                                             .arg(cli.errText())));
    }
    QCOMPARE(bus.sim.requests().size(), 0);
}

QTEST_GUILESS_MAIN(TestCliMqtt)
#include "tst_cli_mqtt.moc"
