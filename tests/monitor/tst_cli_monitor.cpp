// zemra-cli monitor on a bus that another master drives: mbpoll (on libmodbus) polls zemra-sim
// over a line of pseudo-terminals, and the monitor listens at the line's tap, which hands
// over what it hears in an adapter's latency chunks. What the monitor reports is held
// against what the simulator logged for every request it received.

#include "childprogram.h"
#include "mbpollmaster.h"
#include "prerequisite.h"
#include "simprocess.h"
#include "slaveprocess.h"
#include "speedline.h"
#include "typed_registers.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <pty.h>
#include <unistd.h>
#include <vector>

namespace {

// What an FTDI adapter on the tap does by default.
constexpr int TapLatencyMs = 16;

// Starts the monitor and waits until it listens: it says so once the port is open and set
// up. What it said goes to why.
bool startMonitor(ChildProgram &monitor, const QStringList &args, QString &why)
{
    const bool listening = startCli(monitor, QStringList{"monitor"} + args) &&
                           monitor.waitForErr("listening on", 60000);
    why = monitor.errText();
    return listening;
}

// mbpoll as the machine's master: reads of the coordinates (function 3, registers 0..5) or
// of the reference mark (function 1, coil 0), at the given addresses, once or every
// intervalMs. It waits 1 s for an answer: a master that gave up on a simulator kept from
// running by a loaded machine would send its next request before the late answer, and the
// bus would rightly show no answer.
MbpollPoll masterPoll(const QString &port, const QString &addresses, int baud, bool coil,
                      int intervalMs)
{
    MbpollPoll poll;
    poll.port = port;
    poll.addresses = addresses;
    poll.baud = baud;
    if (coil)
        poll.what = mbpollRead(QStringLiteral("0"), 0, 1);
    poll.timeoutSeconds = QStringLiteral("1");
    poll.intervalMs = intervalMs;
    return poll;
}

// Polls once with mbpoll; returns its output on a failure to run.
bool pollOnce(const QString &port, const QString &addresses, int baud, bool coil, QString &why)
{
    const MbpollRun run = runMbpoll(masterPoll(port, addresses, baud, coil, 0), 20000);
    // A missing answer ends it with an error status; it has polled all the same.
    why = run.output;
    return run.ended();
}

// The monitor's status for what the simulator did with a request.
QString expectedStatus(const QString &request, int address)
{
    if (request.contains(QLatin1String("fault no-answer")))
        return QStringLiteral("no answer");
    if (request.contains(QLatin1String("fault bad-crc")))
        return QStringLiteral("bad CRC");
    if (request.contains(QLatin1String("fault other-address")))
        return QStringLiteral("other address %1").arg(address + 1);
    static const QRegularExpression exception(QStringLiteral("exception ([0-9A-F]+)$"));
    const auto m = exception.match(request);
    if (m.hasMatch())
        return QStringLiteral("exception %1").arg(m.captured(1).toInt(nullptr, 16));
    return QStringLiteral("ok");
}

// "absolute=V relative=V ref=V" of a request line that answered the coordinates.
QString coordinatesOf(const QString &request)
{
    static const QRegularExpression answer(
        QStringLiteral("answer abs=(-?\\d+) rel=(-?\\d+) ref=(-?\\d+)"));
    const auto m = answer.match(request);
    return m.hasMatch() ? QStringLiteral("absolute=%1 relative=%2 ref=%3")
                              .arg(m.captured(1), m.captured(2), m.captured(3))
                        : QString();
}

// The monitor's line for one exchange, split: "address=3", "function=03", the meaning, the
// values, the status, the turnaround.
struct Heard
{
    int address = 0;
    QString function;
    QString values;
    QString status;
};

Heard parse(const QString &line)
{
    static const QRegularExpression shape(QStringLiteral(
        R"(^\S+Z address=(\d+) function=([0-9A-F]{2})(?: (?:coordinates|reference mark))?)"
        R"((?: (absolute=-?\d+ relative=-?\d+ ref=-?\d+|captured=(?:yes|no)))?)"
        R"( (ok|no answer|bad CRC|exception \d+|other address \d+|unasked answer))"
        R"((?: turnaround=(?:[\d.]+ms|hidden))?$)"));
    Heard h;
    const auto m = shape.match(line);
    if (!m.hasMatch())
        return h;
    h.address = m.captured(1).toInt();
    h.function = m.captured(2);
    h.values = m.captured(3);
    h.status = m.captured(4);
    return h;
}

// The monitor's exchanges of its stdout: each line with the rows under it.
QStringList exchangesOf(const QByteArray &out)
{
    QStringList exchanges;
    for (const QString &line :
         QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("  ")) && !exchanges.isEmpty())
            exchanges.last() += QLatin1Char('\n') + line;
        else
            exchanges << line;
    }
    return exchanges;
}

// "[ref]: value" lines as mbpoll prints what it read: (reference, value) in order.
QVector<QPair<int, int>> mbpollValues(const QString &output)
{
    static const QRegularExpression value(QStringLiteral(R"(^\[(\d+)\]:\s+(-?\d+)\s*$)"),
                                          QRegularExpression::MultilineOption);
    QVector<QPair<int, int>> values;
    for (auto it = value.globalMatch(output); it.hasNext();) {
        const auto m = it.next();
        values.append({m.captured(1).toInt(), m.captured(2).toInt()});
    }
    return values;
}

// The values the monitor printed after "NAME first+count" (or "NAME address"): registers
// as "decimal 0xHEX" (the two must agree; a disagreement gives -1), bits as the 0s and 1s
// of its groups, with the addresses that the rows and the range give them.
QVector<QPair<int, int>> decodedValues(const QString &text, const QString &name)
{
    const QRegularExpression head(QRegularExpression::escape(name) + QStringLiteral(R"( (\d+))"));
    const auto h = head.match(text);
    if (!h.hasMatch())
        return {};
    int address = h.captured(1).toInt();
    QString rest = text.mid(h.capturedEnd());
    rest.remove(QRegularExpression(QStringLiteral(R"(^\+\d+|\n  \d+: )")));
    QVector<QPair<int, int>> values;
    static const QRegularExpression word(QStringLiteral(R"((\d+) 0x([0-9A-F]{4}))"));
    if (name.contains(QLatin1String("coil")) || name.contains(QLatin1String("discrete"))) {
        if (rest.contains(QLatin1String(" = on")) || rest.contains(QLatin1String(" = off")))
            return {{address, rest.contains(QLatin1String(" = on")) ? 1 : 0}};
        for (const QChar c : rest)
            if (c == QLatin1Char('0') || c == QLatin1Char('1'))
                values.append({address++, c == QLatin1Char('1')});
        return values;
    }
    for (auto it = word.globalMatch(rest); it.hasNext();) {
        const auto m = it.next();
        const int decimal = m.captured(1).toInt();
        values.append({address++, decimal == m.captured(2).toInt(nullptr, 16) ? decimal : -1});
    }
    return values;
}

// The counts of one address in the monitor's summary.
std::map<QString, int> summaryOf(const QString &err, int address)
{
    static const QRegularExpression number(QStringLiteral("(\\d+) ([a-zA-Z ]+)"));
    std::map<QString, int> counts;
    const QString prefix = QStringLiteral("address %1: ").arg(address);
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(prefix);
        if (at < 0)
            continue;
        const QString head = line.mid(at + prefix.size()).section(QLatin1Char(';'), 0, 0);
        for (const QString &part : head.split(QStringLiteral(", "))) {
            const auto m = number.match(part);
            if (m.hasMatch())
                counts[m.captured(2).trimmed()] = m.captured(1).toInt();
        }
    }
    return counts;
}

// A bus with simulated devices, a tap and the monitor on it. Members go in reverse: the
// monitor and the simulators close their ends before the bus goes.
struct Bus
{
    explicit Bus(int devices, int tapLatencyMs = TapLatencyMs, char busParity = 'N')
        : line(devices, 0, tapLatencyMs, busParity), sims(std::size_t(devices))
    {
    }

    SpeedLine line;
    std::vector<SimProcess> sims;
    ChildProgram monitor;

    bool startSim(int i, const QStringList &options)
    {
        return sims[std::size_t(i)].start(line.devicePath(i),
                                          QStringList{QStringLiteral("--pace")} + options);
    }
};

} // namespace

class TestCliMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decodesWhatTheDeviceAnswered_data();
    void decodesWhatTheDeviceAnswered();
    void writesDecoded_data();
    void writesDecoded();
    void otherDeviceDecoded_data();
    void otherDeviceDecoded();
    void profiledDeviceNamed_data();
    void profiledDeviceNamed();
    void zemraProfilesAgreeWithTheBuiltInReading_data();
    void zemraProfilesAgreeWithTheBuiltInReading();
    void badDeviceRefusedBeforeThePort_data();
    void badDeviceRefusedBeforeThePort();
    void masterPollingEvery50Ms();
    void findsTheSpeed();
    void autoTellsAWrongParityApart();
    void autoStoppedSaysWhatWasTried();
    void showsOnlyTheAddressesAsked();
    void turnaroundOfTheDevice();
    void listenerKeptFromRunning();
    void stoppedWhileAnAnswerIsOnItsWay();
    void csvFileAndTrace();
    void refusedParity();
    void portGoneEndsTheRun();
    void silentBus();
};

void TestCliMonitor::initTestCase()
{
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(), QStringLiteral("no zemra-sim (ZEMRA_SIM)"));
    ZEMRA_REQUIRE(mbpollInstalled(), QStringLiteral("no mbpoll (the Debian package mbpoll)"));
}

void TestCliMonitor::decodesWhatTheDeviceAnswered_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("faults");

    QTest::newRow("ЗЕМРА-А") << "A" << QStringList();
    // Its reference-mark read is refused with an exception: it has none.
    QTest::newRow("ЗЕМРА-Б") << "B" << QStringList();
    QTest::newRow("no answer") << "A" << QStringList{"--no-answer", "1@2"};
    QTest::newRow("bad CRC") << "A" << QStringList{"--bad-crc", "1@3"};
    QTest::newRow("exception") << "A" << QStringList{"--exception", "1@2", "--exception-code", "6"};
    QTest::newRow("another address answers") << "A" << QStringList{"--other-address", "1@3"};
    QTest::newRow("a stray byte before an answer")
        << "A" << QStringList{"--garbage", "1@2", "--garbage-bytes", "1"};
    QTest::newRow("every fault, ЗЕМРА-Б")
        << "B"
        << QStringList{"--no-answer",     "1@1", "--bad-crc",       "1@2", "--garbage",   "1@3",
                       "--garbage-bytes", "1",   "--other-address", "1@5", "--exception", "1@6"};
}

void TestCliMonitor::decodesWhatTheDeviceAnswered()
{
    QFETCH(QString, model);
    QFETCH(QStringList, faults);
    constexpr int Address = 3;
    constexpr int Baud = 38400;
    constexpr int Rounds = 4;

    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    // The device moves: every answer has other values.
    QVERIFY2(bus.startSim(0, QStringList{"-m", model, "-a", QString::number(Address), "-b",
                                         QString::number(Baud), "--speed", "12345", "--seed", "1"} +
                                 faults),
             qPrintable(bus.sims[0].errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor,
                          {bus.line.tapPath(), "-b", QString::number(Baud), "-m", model}, why),
             qPrintable(why));

    for (int round = 0; round < Rounds; ++round)
        for (const bool coil : {false, true})
            QVERIFY2(pollOnce(bus.line.masterPath(), QString::number(Address), Baud, coil, why),
                     qPrintable(why));
    const QStringList requests = settledRequests(bus.sims[0]);
    QTest::qWait(5 * TapLatencyMs);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    const QString err = bus.monitor.errText();

    // One line per request the device received, in order, with what it answered.
    const QStringList lines = bus.monitor.outLines();
    // mbpoll gives up a poll now and then after a damaged answer: what the device received is
    // what the monitor is held against.
    QVERIFY2(requests.size() >= Rounds, qPrintable(requests.join('\n')));
    QVERIFY2(lines.size() == requests.size(),
             qPrintable(lines.join('\n') + "\n--- device:\n" + requests.join('\n')));
    int stray = 0;
    for (int i = 0; i < requests.size(); ++i) {
        const Heard heard = parse(lines[i]);
        QVERIFY2(heard.address == Address, qPrintable(lines[i]));
        QVERIFY2(requests[i].contains(QStringLiteral("fn=%1").arg(heard.function)),
                 qPrintable(lines[i] + " / " + requests[i]));
        QVERIFY2(heard.status == expectedStatus(requests[i], Address),
                 qPrintable(lines[i] + " / " + requests[i]));
        if (heard.status == QLatin1String("ok") && heard.function == QLatin1String("03"))
            QVERIFY2(heard.values == coordinatesOf(requests[i]),
                     qPrintable(lines[i] + " / " + requests[i]));
        if (heard.status == QLatin1String("ok") && heard.function == QLatin1String("01"))
            QVERIFY2(heard.values == QLatin1String("captured=no"), qPrintable(lines[i]));
        stray += requests[i].contains(QLatin1String("garbage"));
    }

    // The summary counts what the device's log counts.
    std::map<QString, int> expected{
        {"requests", 0},   {"answers", 0},       {"missing", 0},          {"bad CRC", 0},
        {"exceptions", 0}, {"other address", 0}, {"skipped bytes", stray}};
    for (const QString &request : requests) {
        const QString status = expectedStatus(request, Address);
        ++expected["requests"];
        if (status == QLatin1String("ok") || status.startsWith(QLatin1String("exception")))
            ++expected["answers"];
        if (status.startsWith(QLatin1String("exception")))
            ++expected["exceptions"];
        if (status == QLatin1String("no answer"))
            ++expected["missing"];
        if (status == QLatin1String("bad CRC"))
            ++expected["bad CRC"];
        if (status.startsWith(QLatin1String("other address")))
            ++expected["other address"];
    }
    QVERIFY2(summaryOf(err, Address) == expected, qPrintable(err));
    QCOMPARE(bus.line.tapBytesWritten(), qint64(0));
}

void TestCliMonitor::writesDecoded_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("heard");
    QTest::addColumn<QString>("device");

    // Two zero registers at 0: the reference-mark search of ЗЕМРА-А.
    QTest::newRow("ЗЕМРА-А, reference search")
        << "A" << QStringList{"0", "0"} << "address=1 function=10 reference search ok"
        << "answer arm";
    // Speed code 2 (38400 baud) and address 12 in the first register, the width in the second.
    QTest::newRow("ЗЕМРА-Б, settings")
        << "B" << QStringList{"524", "24"}
        << "address=1 function=10 settings address=12 baud=38400 bits=24 ok"
        << "settings address=12 baud=38400 bits=24";
}

void TestCliMonitor::writesDecoded()
{
    QFETCH(QString, model);
    QFETCH(QStringList, values);
    QFETCH(QString, heard);
    QFETCH(QString, device);

    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-m", model}), qPrintable(bus.sims[0].errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath(), "-m", model}, why), qPrintable(why));
    // mbpoll writes several registers with function 16.
    MbpollPoll write;
    write.port = bus.line.masterPath();
    write.what = mbpollWrite(QStringLiteral("4"), 0);
    write.values = values;
    QVERIFY(runMbpoll(write, 20000).ended());
    QVERIFY2(!bus.sims[0].waitForLine(device).isEmpty(),
             qPrintable(bus.sims[0].lines().join('\n')));
    QTest::qWait(5 * TapLatencyMs);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    const QStringList lines = bus.monitor.outLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].section(QLatin1Char(' '), 1).startsWith(heard), qPrintable(lines[0]));
}

void TestCliMonitor::otherDeviceDecoded_data()
{
    QTest::addColumn<QStringList>("master");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");

    // mbpoll's reads, checked against what it printed; its writes, against what it was given.
    QTest::newRow("coils") << QStringList{"-t", "0", "-r", "10", "-c", "5"} << "01"
                           << "ok"
                           << "read coils" << QString();
    QTest::newRow("discrete inputs") << QStringList{"-t", "1", "-r", "3", "-c", "12"} << "02"
                                     << "ok"
                                     << "read discrete inputs" << QString();
    QTest::newRow("input registers") << QStringList{"-t", "3", "-r", "2", "-c", "4"} << "04"
                                     << "ok"
                                     << "read input" << QString();
    QTest::newRow("holding registers, in rows")
        << QStringList{"-t", "4", "-r", "100", "-c", "20"} << "03"
        << "ok"
        << "read holding" << QString();
    QTest::newRow("the most holding registers")
        << QStringList{"-t", "4", "-r", "60", "-c", "125"} << "03"
        << "ok"
        << "read holding" << QString();
    QTest::newRow("write single coil") << QStringList{"-t", "0", "-r", "17", "--", "1"} << "05"
                                       << "ok"
                                       << "write single coil"
                                       << "1";
    QTest::newRow("write coils") << QStringList{"-t", "0", "-r", "20", "--", "1", "1", "0", "1"}
                                 << "0F"
                                 << "ok"
                                 << "write coils"
                                 << "1 1 0 1";
    QTest::newRow("write single register")
        << QStringList{"-t", "4", "-r", "5", "--", "4660"} << "06"
        << "ok"
        << "write single register"
        << "4660";
    QTest::newRow("write registers")
        << QStringList{"-t", "4", "-r", "30", "--", "1", "2", "65535"} << "10"
        << "ok"
        << "write registers"
        << "1 2 65535";
    // The refusal in libmodbus's words, as mbpoll prints it; the server id as mbpoll reads it.
    QTest::newRow("refused") << QStringList{"-t", "4", "-r", "199", "-c", "2"} << "03"
                             << "exception 2"
                             << "read holding" << QString();
    QTest::newRow("server id") << QStringList{"-u"} << "11"
                               << "ok"
                               << "report server id" << QString();
}

namespace {

// What the decoded text says where mbpoll prints no list of values: its refusal ("...
// failed: Illegal data address") or the server id (length, id, run status, data).
QString mbpollSays(const QString &printed)
{
    static const QRegularExpression refusal(QStringLiteral(R"(failed: (.+)$)"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression id(
        QStringLiteral(
            R"(Length: (\d+)\s+Id\s+: 0x([0-9A-F]{2})\s+Status: (On|Off)\s+Data\s+: (.*)$)"),
        QRegularExpression::MultilineOption);
    const auto r = refusal.match(printed);
    if (r.hasMatch())
        return r.captured(1).toLower();
    const auto m = id.match(printed);
    if (!m.hasMatch())
        return {};
    return QStringLiteral(R"(%1 bytes "\x%2\x%3%4")")
        .arg(m.captured(1), m.captured(2), m.captured(3) == QLatin1String("On") ? "FF" : "00",
             m.captured(4));
}

// What the monitor heard of one mbpoll run at a device of another kind on libmodbus.
struct OtherDeviceRun
{
    QStringList exchanges; // each line with its rows
    QString mbpoll;        // what mbpoll printed
    QString why;           // set when the run could not be made
};

// The libmodbus device of kind ("registers", "typed") at address 9, the monitor listening
// with monitorOptions besides the port and the speed, and mbpoll's one run of master (the
// values it writes after "--"); the exchanges once the one of function is in.
OtherDeviceRun pollOtherDevice(const QString &kind, const QStringList &monitorOptions,
                               const QStringList &master, const QString &function)
{
    constexpr int Baud = 38400;
    OtherDeviceRun result;
    Bus bus(1);
    SlaveProcess device;
    if (!bus.line.isValid()) {
        result.why = bus.line.errorString();
        return result;
    }
    if (!device.start(QStringLiteral(ZEMRA_LIBMODBUS_SLAVE),
                      {QStringLiteral("receive"), bus.line.devicePath(), "9", QString::number(Baud),
                       "0", kind})) {
        result.why = device.errorString();
        return result;
    }
    QString why;
    if (!startMonitor(bus.monitor,
                      QStringList{bus.line.tapPath(), "-b", QString::number(Baud)} + monitorOptions,
                      why)) {
        result.why = why;
        return result;
    }
    MbpollPoll poll;
    poll.port = bus.line.masterPath();
    poll.addresses = QStringLiteral("9");
    poll.baud = Baud;
    poll.timeoutSeconds = QStringLiteral("1");
    const int dashes = master.indexOf(QStringLiteral("--"));
    poll.what = master.mid(0, dashes < 0 ? master.size() : dashes);
    if (dashes >= 0)
        poll.values = master.mid(dashes + 1);
    const MbpollRun run = runMbpoll(poll);
    result.mbpoll = run.output;
    // The monitor prints the exchange once the answer is in.
    bus.monitor.waitFor([&] { return bus.monitor.out.contains("function=" + function.toLatin1()); },
                        10000);
    const int exitCode = bus.monitor.interrupt().exitCode;
    if (!run.ended() || exitCode != 130) {
        result.why = QStringLiteral("mbpoll ended: %1, the monitor's exit: %2\n%3\n%4")
                         .arg(run.ended())
                         .arg(exitCode)
                         .arg(run.output, bus.monitor.errText());
        return result;
    }
    result.exchanges = exchangesOf(bus.monitor.out);
    return result;
}

} // namespace

void TestCliMonitor::otherDeviceDecoded()
{
    QFETCH(QStringList, master);
    QFETCH(QString, function);
    QFETCH(QString, status);
    QFETCH(QString, name);
    QFETCH(QString, written);

    // A device of another kind (registermap.h), on libmodbus, where the monitor listens.
    const OtherDeviceRun run = pollOtherDevice(QStringLiteral("registers"), {}, master, function);
    QVERIFY2(run.why.isEmpty(), qPrintable(run.why));
    const QString printed = run.mbpoll;
    const QStringList &exchanges = run.exchanges;
    QVERIFY2(exchanges.size() == 1, qPrintable(exchanges.join("\n---\n") + printed));
    const QString text = exchanges[0];
    const QString context = text + "\n--- mbpoll:\n" + printed;
    QVERIFY2(text.contains(QStringLiteral(" address=9 function=%1 %2 ").arg(function, status)),
             qPrintable(context));
    QVector<QPair<int, int>> expected = mbpollValues(printed);
    if (!written.isEmpty()) {
        expected.clear();
        int address = master[master.indexOf(QStringLiteral("-r")) + 1].toInt();
        for (const QString &value : written.split(QLatin1Char(' ')))
            expected.append({address++, value.toInt()});
    }
    if (expected.isEmpty()) {
        const QString says = mbpollSays(printed);
        QVERIFY2(!says.isEmpty(), qPrintable(printed));
        QVERIFY2(text.contains(" " + name) && text.endsWith(says), qPrintable(context));
    } else {
        QVERIFY2(decodedValues(text, name) == expected, qPrintable(context));
    }
    // The rows under a long answer stay within about 120 characters.
    for (const QString &row : text.split(QLatin1Char('\n')).mid(1))
        QVERIFY2(row.size() <= 120, qPrintable(row));
}

namespace {

// The test's profile of the libmodbus device's typed values (typed_registers.h) and one of
// its coils (registermap.h: coil 30 is on).
constexpr char TypedProfile[] = R"(name = "typed"
fields = [
  { name = "speed", address = 190, type = "UINT16", unit = "rpm" },
  { name = "temperature", address = 191, type = "INT16", scale = 0.1, unit = "°C" },
  { name = "energy", address = 192, type = "UINT32", byte_order = "BADC", unit = "Wh" },
  { name = "setpoint", address = 194, type = "FLOAT32", byte_order = "CDAB", unit = "K" },
  { name = "alarm", address = 196, type = "BIT", bit = 3 },
  { name = "mode", address = 196, type = "BIT", bit = "8-11" },
  { name = "running", register = "coil", address = 30 },
]
)";

// The file written into folder; its path.
QString writtenFile(const QTemporaryDir &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return path;
}

// "name=value unit" of each name in the exchange's text (on its line or in its rows), in
// the order they appear.
QStringList namedValues(const QString &text, const QStringList &names)
{
    const QRegularExpression named(
        QStringLiteral(R"((?:^| )((?:%1)=[^,\n]*))").arg(names.join(QLatin1Char('|'))),
        QRegularExpression::MultilineOption);
    QStringList values;
    for (auto it = named.globalMatch(text); it.hasNext();)
        values << it.next().captured(1);
    return values;
}

} // namespace

void TestCliMonitor::profiledDeviceNamed_data()
{
    QTest::addColumn<QStringList>("master");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QStringList>("values");

    const QString speed = QStringLiteral("speed=%1 rpm").arg(TypedU16);
    const QString temperature = QStringLiteral("temperature=%1 °C").arg(TypedS16 * 0.1);
    const QString energy = QStringLiteral("energy=%1 Wh").arg(TypedU32);
    const QString setpoint = QStringLiteral("setpoint=%1 K").arg(double(TypedFloat));
    const QString first = QString::number(TypedFirst);
    QTest::newRow("every type") << QStringList{"-t",  "4",  "-r",
                                               first, "-c", QString::number(TypedRegisters)}
                                << "03" << QStringList{speed,    temperature,  energy,
                                                       setpoint, "alarm=true", "mode=10"};
    QTest::newRow("half of the float")
        << QStringList{"-t", "4", "-r", first, "-c", "5"} << "03"
        << QStringList{speed, temperature, energy, "setpoint=partial"};
    QTest::newRow("the float's other half")
        << QStringList{"-t", "4", "-r", QString::number(TypedFirst + 5), "-c", "2"} << "03"
        << QStringList{"setpoint=partial", "alarm=true", "mode=10"};
    QTest::newRow("a coil") << QStringList{"-t", "0", "-r", "30", "-c", "1"} << "01"
                            << QStringList{"running=true"};
    QTest::newRow("a register written")
        << QStringList{"-t", "4", "-r", QString::number(TypedFirst + 1), "--", "65531"} << "06"
        << QStringList{"temperature=-0.5 °C"};
    QTest::newRow("a coil written")
        << QStringList{"-t", "0", "-r", "30", "--", "0"} << "05" << QStringList{"running=false"};
    QTest::newRow("coils written") << QStringList{"-t", "0", "-r", "29", "--", "0", "1"} << "0F"
                                   << QStringList{"running=true"};
    // 0x0102 0x0304 in BADC is 0x02010403.
    QTest::newRow("registers written")
        << QStringList{"-t", "4", "-r", QString::number(TypedFirst + 2), "--", "258", "772"} << "10"
        << QStringList{"energy=33620995 Wh"};
}

void TestCliMonitor::profiledDeviceNamed()
{
    QFETCH(QStringList, master);
    QFETCH(QString, function);
    QFETCH(QStringList, values);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString profile = writtenFile(folder, "typed.toml", TypedProfile);
    QVERIFY(!profile.isEmpty());
    const OtherDeviceRun run =
        pollOtherDevice(QStringLiteral("typed"), {"--device", "9=" + profile}, master, function);
    QVERIFY2(run.why.isEmpty(), qPrintable(run.why));
    const QStringList &exchanges = run.exchanges;
    QVERIFY2(exchanges.size() == 1, qPrintable(exchanges.join("\n---\n") + run.mbpoll));
    const QString text = exchanges[0];
    QVERIFY2(text.contains(QStringLiteral(" address=9 function=%1 ").arg(function)),
             qPrintable(text));
    const QStringList names{"speed", "temperature", "energy", "setpoint",
                            "alarm", "mode",        "running"};
    QCOMPARE(namedValues(text, names), values);
}

void TestCliMonitor::zemraProfilesAgreeWithTheBuiltInReading_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("profile");

    QTest::newRow("ЗЕМРА-А") << "A"
                             << "zemra-a.toml";
    QTest::newRow("ЗЕМРА-Б") << "B"
                             << "zemra-b.toml";
}

void TestCliMonitor::zemraProfilesAgreeWithTheBuiltInReading()
{
    QFETCH(QString, model);
    QFETCH(QString, profile);
    constexpr int Address = 3;
    constexpr int Baud = 38400;
    constexpr int Rounds = 3;

    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    // The device moves, past zero: every answer has other values, some negative.
    QVERIFY2(bus.startSim(0, {"-m", model, "-a", QString::number(Address), "-b",
                              QString::number(Baud), "--speed", "-54321", "--seed", "2"}),
             qPrintable(bus.sims[0].errorString()));
    QString why;
    QVERIFY2(
        startMonitor(bus.monitor,
                     {bus.line.tapPath(), "-b", QString::number(Baud), "-m", model, "--device",
                      QStringLiteral("%1=" ZEMRA_PROFILES_DIR "/%2").arg(Address).arg(profile)},
                     why),
        qPrintable(why));
    for (int round = 0; round < Rounds; ++round)
        for (const bool coil : {false, true})
            QVERIFY2(pollOnce(bus.line.masterPath(), QString::number(Address), Baud, coil, why),
                     qPrintable(why));
    const int polls = settledRequests(bus.sims[0]).size();
    QTest::qWait(5 * TapLatencyMs);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);

    static const QRegularExpression builtIn(
        QStringLiteral(R"( absolute=(-?\d+) relative=(-?\d+) ref=(-?\d+) )"));
    static const QRegularExpression named(QStringLiteral(
        R"( absolute=(-?\d+) count, relative=(-?\d+) count, ref_mark=(-?\d+) count$)"));
    static const QRegularExpression captured(
        QStringLiteral(R"( captured=(yes|no) .* ref_mark_captured=(true|false)$)"));
    int coordinates = 0;
    int marks = 0;
    const QStringList lines = bus.monitor.outLines();
    for (const QString &line : lines) {
        const auto b = builtIn.match(line);
        const auto n = named.match(line);
        QVERIFY2(b.hasMatch() == n.hasMatch(), qPrintable(line));
        if (b.hasMatch()) {
            ++coordinates;
            for (int i = 1; i <= 3; ++i)
                QVERIFY2(b.captured(i) == n.captured(i), qPrintable(line));
        }
        const auto c = captured.match(line);
        if (c.hasMatch()) {
            ++marks;
            QVERIFY2((c.captured(1) == "yes") == (c.captured(2) == "true"), qPrintable(line));
        }
    }
    QVERIFY2(lines.size() == polls && coordinates >= Rounds - 1, qPrintable(lines.join('\n')));
    // A ЗЕМРА-Б refuses the reference-mark read, and its profile names no coil.
    QVERIFY2(model == "B" ? marks == 0 : marks >= Rounds - 1, qPrintable(lines.join('\n')));
}

void TestCliMonitor::badDeviceRefusedBeforeThePort_data()
{
    QTest::addColumn<QStringList>("devices"); // BROKEN: the broken profile
    QTest::addColumn<QString>("message");     // BROKEN as there

    QTest::newRow("a mistake in the profile")
        << QStringList{"4=BROKEN"} << "BROKEN:4: type: unknown type \"FLOAT33\"";
    QTest::newRow("no such file") << QStringList{"4=BROKEN.missing"}
                                  << "BROKEN.missing: the profile cannot be read: No such file or "
                                     "directory";
    QTest::newRow("address 0") << QStringList{"0=" ZEMRA_PROFILES_DIR "/zemra-a.toml"}
                               << "--device: '0=" ZEMRA_PROFILES_DIR
                                  "/zemra-a.toml' is not ADDRESS=PROFILE with an address of "
                                  "1..247";
    QTest::newRow("address 248") << QStringList{"248=" ZEMRA_PROFILES_DIR "/zemra-a.toml"}
                                 << "--device: '248=" ZEMRA_PROFILES_DIR
                                    "/zemra-a.toml' is not ADDRESS=PROFILE with an address of "
                                    "1..247";
    QTest::newRow("no address") << QStringList{ZEMRA_PROFILES_DIR "/zemra-a.toml"}
                                << "--device: '" ZEMRA_PROFILES_DIR
                                   "/zemra-a.toml' is not ADDRESS=PROFILE with an address of "
                                   "1..247";
    QTest::newRow("two for one address")
        << QStringList{"7=" ZEMRA_PROFILES_DIR "/zemra-a.toml",
                       "7=" ZEMRA_PROFILES_DIR "/zemra-b.toml"}
        << "--device: address 7 has a profile already, " ZEMRA_PROFILES_DIR "/zemra-a.toml";
}

void TestCliMonitor::badDeviceRefusedBeforeThePort()
{
    QFETCH(QStringList, devices);
    QFETCH(QString, message);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString broken = writtenFile(folder, "broken.toml",
                                       "name = \"broken\"\n[[fields]]\nname = \"a\"\n"
                                       "type = \"FLOAT33\"\naddress = 1\n");
    QVERIFY(!broken.isEmpty());
    // A port that does not exist: opened first, it would end the run with its own message
    // and exit 3.
    QStringList args{"monitor", folder.filePath("ttyNone")};
    for (const QString &device : devices)
        args << "--device" << QString(device).replace("BROKEN", broken);
    const Run run = runCli(args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("zemra-cli: " + QString(message).replace("BROKEN", broken) + "\n"),
             qPrintable(describe(run)));
    QVERIFY2(!run.err.contains("ttyNone") && run.out.isEmpty(), qPrintable(describe(run)));
}

void TestCliMonitor::masterPollingEvery50Ms()
{
    // Two devices polled in turn every 50 ms: the rate shows in the summary, and behind a
    // 16 ms tap the turnaround of most exchanges is hidden in one read or measured coarsely.
    constexpr int Baud = 38400;
    Bus bus(2);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-a", "2", "-b", QString::number(Baud)}),
             qPrintable(bus.sims[0].errorString()));
    QVERIFY2(bus.startSim(1, {"-a", "7", "-b", QString::number(Baud), "--bad-crc", "2@4"}),
             qPrintable(bus.sims[1].errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath(), "-b", QString::number(Baud)}, why),
             qPrintable(why));

    MbpollMaster master;
    QVERIFY2(
        master.start(masterPoll(bus.line.masterPath(), QStringLiteral("2,7"), Baud, false, 50)),
        qPrintable(master.errorString()));
    QTest::qWait(3000);
    QVERIFY(master.stop());
    const QStringList two = settledRequests(bus.sims[0]);
    const QStringList seven = settledRequests(bus.sims[1]);
    QTest::qWait(5 * TapLatencyMs);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    const QString err = bus.monitor.errText();

    QVERIFY2(two.size() >= 10 && seven.size() >= 10, qPrintable(err));
    const auto atTwo = summaryOf(err, 2);
    const auto atSeven = summaryOf(err, 7);
    QVERIFY2(atTwo.at("requests") == two.size() && atTwo.at("answers") == two.size(),
             qPrintable(err));
    QVERIFY2(atSeven.at("requests") == seven.size() && atSeven.at("bad CRC") == 2 &&
                 atSeven.at("answers") == seven.size() - 2,
             qPrintable(err));
    QVERIFY2(atTwo.at("skipped bytes") == 0 && atSeven.at("skipped bytes") == 0, qPrintable(err));
    // mbpoll polls both addresses in one round every 50 ms: about 20 polls/s each, and never
    // more than the interval allows.
    static const QRegularExpression rate(QStringLiteral("address 2: .*; ([\\d.]+) polls/s"));
    const auto m = rate.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    QVERIFY2(m.captured(1).toDouble() > 5 && m.captured(1).toDouble() <= 21, qPrintable(err));
    QCOMPARE(bus.line.tapBytesWritten(), qint64(0));
}

void TestCliMonitor::findsTheSpeed()
{
    // The bus runs at 38400 baud at the factory framing; the monitor tries every speed at
    // that framing first, from 9600 up, and keeps the first at which whole frames arrive.
    constexpr int Baud = 38400;
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-a", "4", "-b", QString::number(Baud)}),
             qPrintable(bus.sims[0].errorString()));
    MbpollMaster master;
    QElapsedTimer sinceMaster;
    sinceMaster.start();
    QVERIFY2(master.start(masterPoll(bus.line.masterPath(), QStringLiteral("4"), Baud, false, 50)),
             qPrintable(master.errorString()));

    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath(), "-b", "auto", "--trace"}, why),
             qPrintable(why));
    // The promise: the bus's setting is named within 10 s of a master starting to poll.
    constexpr qint64 PromisedMs = 10000;
    const qint64 foundMs = sinceMaster.elapsed();
    qInfo("the setting found %.1f s after the master started", double(foundMs) / 1e3);
    QVERIFY2(foundMs <= PromisedMs,
             qPrintable(QStringLiteral("found after %1 ms, promised within %2 ms")
                            .arg(foundMs)
                            .arg(PromisedMs)));
    QVERIFY2(why.contains(QLatin1String("the bus runs at 38400 baud, parity none, 2 stop bits")),
             qPrintable(why));
    // Each setting listens for a second: the three slower speeds went first, and nothing
    // else, so that the speed is found within about 4 s of a master polling.
    QStringList tried;
    const QRegularExpression heard(
        QStringLiteral(R"(--baud auto: (\d+ baud, parity \w+, \d stop bits): \d+ frames)"));
    for (auto it = heard.globalMatch(why); it.hasNext();)
        tried << it.next().captured(1);
    // A speed the port cannot be set to is said so and skipped: the i386 build's emulator
    // cannot pass 28800, which needs the kernel's call for a speed of any value. The
    // standard speeds are always taken.
    QStringList expected;
    for (const int speed : {9600, 19200, 28800, 38400}) {
        const QString setting = QStringLiteral("%1 baud, parity none, 2 stop bits").arg(speed);
        if (speed == 28800 && why.contains(QStringLiteral("the port refuses ") + setting))
            continue;
        expected << setting;
    }
    QCOMPARE(tried, expected);
    // The pseudo-terminal takes no parity: nothing told the parity apart, and it is said.
    QVERIFY2(why.contains(QLatin1String("parity was not told apart")), qPrintable(why));
    for (const char *speed : {"9600", "19200", "38400"})
        QVERIFY2(!why.contains(QStringLiteral("refuses %1 baud").arg(QLatin1String(speed))),
                 qPrintable(why));
    QTest::qWait(1000);
    QVERIFY(master.stop());
    settledRequests(bus.sims[0]);
    QTest::qWait(5 * TapLatencyMs);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    const QStringList lines = bus.monitor.outLines();
    QVERIFY2(lines.size() >= 5, qPrintable(lines.join('\n')));
    // The listening begins wherever the master is: before the first whole exchange it may
    // hear the rest of a frame begun during the search (a piece, bad CRC) and an answer whose
    // request went by then (unasked). Every exchange from the first whole one on is whole.
    const QStringList joined{QStringLiteral("bad CRC"), QStringLiteral("unasked answer")};
    int first = 0;
    while (first < 2 && first < lines.size() && joined.contains(parse(lines[first]).status))
        ++first;
    for (int i = first; i < lines.size(); ++i)
        QVERIFY2(parse(lines[i]).status == QLatin1String("ok"), qPrintable(lines[i]));
    QVERIFY2(bus.line.garbledChunks() > 0, "the tries at other speeds heard the bus intact");
    QCOMPARE(bus.line.tapBytesWritten(), qint64(0));
}

void TestCliMonitor::autoTellsAWrongParityApart()
{
    // The bus carries even parity, which the tap's pseudo-terminal cannot be set to. A UART
    // at no parity reads the parity bit as its stop bit: listening with checking on, it
    // drops every character whose parity bit is 0, and no frame holds. Without checking it
    // would pass them all and the bus would seem to run at no parity.
    constexpr int Baud = 38400;
    Bus bus(1, TapLatencyMs, 'E');
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-a", "4", "-b", QString::number(Baud)}),
             qPrintable(bus.sims[0].errorString()));
    MbpollMaster master;
    QVERIFY2(master.start(masterPoll(bus.line.masterPath(), QStringLiteral("4"), Baud, false, 50)),
             qPrintable(master.errorString()));

    ChildProgram monitor;
    QVERIFY2(startCli(monitor, {"monitor", bus.line.tapPath(), "-b", "auto"}),
             qPrintable(monitor.errText()));
    // Two rounds of the speeds at a second each, with room for a loaded machine; a setting
    // taken for the bus's fails at once.
    monitor.waitForErr("the bus runs at", 90000);
    const Run run = monitor.finish(1000);
    QVERIFY(master.stop());
    const QString err = run.err;
    QVERIFY2(run.exitCode == 1, qPrintable(describe(run)));
    QVERIFY2(!err.contains(QLatin1String("the bus runs at")), qPrintable(err));
    QVERIFY2(err.contains(QLatin1String("no setting heard a valid frame")), qPrintable(err));
    // Each framing the port refuses is said once, at its first speed: the four with parity
    // at 9600, and never again at another speed. (The i386 build's emulator also refuses
    // speeds that need the kernel's call for a speed of any value, 28800 and 76800.)
    static const QRegularExpression refusal(QStringLiteral("the port refuses ([^;]+);"));
    QStringList refused;
    for (auto it = refusal.globalMatch(err); it.hasNext();)
        refused << it.next().captured(1);
    QCOMPARE(refused.removeDuplicates(), 0);
    for (const char *parity : {"even", "odd"})
        for (const char *stopBits : {"1", "2"})
            QVERIFY2(refused.contains(QStringLiteral("9600 baud, parity %1, %2 stop bits")
                                          .arg(QLatin1String(parity), QLatin1String(stopBits))),
                     qPrintable(err));
    for (const QString &setting : refused)
        QVERIFY2(setting.startsWith(QLatin1String("9600 ")) ||
                     setting.startsWith(QLatin1String("28800 ")) ||
                     setting.startsWith(QLatin1String("76800 ")),
                 qPrintable(err));
    QVERIFY2(bus.line.tapFlagged() > 0, "the bus's parity never met the listener");
}

void TestCliMonitor::autoStoppedSaysWhatWasTried()
{
    // Nobody polls: Ctrl+C during the search says which settings were heard, and ends as an
    // interrupted program does.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    ChildProgram monitor;
    QVERIFY2(startCli(monitor, {"monitor", bus.line.tapPath(), "-b", "auto", "--trace"}),
             qPrintable(monitor.errText()));
    const QByteArray secondHeard = "--baud auto: 19200 baud, parity none, 2 stop bits: 0 frames";
    QVERIFY2(monitor.waitForErr(secondHeard, 30000), qPrintable(monitor.errText()));
    const Run run = monitor.interrupt(10000);
    QVERIFY2(run.exitCode == 130, qPrintable(describe(run)));
    QVERIFY2(run.err.contains("--baud auto: stopped; tried 9600 baud, parity none, 2 stop bits (0 "
                              "frames); 19200 baud, parity none, 2 stop bits (0 frames)"),
             qPrintable(run.err));
}

void TestCliMonitor::showsOnlyTheAddressesAsked()
{
    Bus bus(2);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-a", "2"}), qPrintable(bus.sims[0].errorString()));
    QVERIFY2(bus.startSim(1, {"-a", "7"}), qPrintable(bus.sims[1].errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath(), "-a", "7"}, why), qPrintable(why));
    for (int i = 0; i < 3; ++i)
        QVERIFY2(pollOnce(bus.line.masterPath(), "2,7", 9600, false, why), qPrintable(why));
    QCOMPARE(settledRequests(bus.sims[0]).size(), 3);
    const int seven = settledRequests(bus.sims[1]).size();
    QTest::qWait(5 * TapLatencyMs);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    const QStringList lines = bus.monitor.outLines();
    QCOMPARE(lines.size(), seven);
    for (const QString &line : lines)
        QVERIFY2(parse(line).address == 7 && parse(line).status == QLatin1String("ok"),
                 qPrintable(line));
    const QString err = bus.monitor.errText();
    QVERIFY2(err.contains(QLatin1String("address 7: 3 requests, 3 answers")) &&
                 !err.contains(QLatin1String("address 2:")),
             qPrintable(err));
}

void TestCliMonitor::turnaroundOfTheDevice()
{
    // A tap that hands every byte over at once shows the device's pause before its answer:
    // 100 ms here. The simulator counts it from the request's end at line speed, about 5 ms
    // after the master's write has crossed the pseudo-terminals whole. On a loaded machine
    // the monitor reads late now and then: a late read of the request's end shortens what
    // it measures, a late read of the answer lengthens it, and a read late by the whole
    // pause hides it. The bounds leave the scheduling 50 ms either way and still tell a
    // pause of this device from none, or from one counted in other units.
    Bus bus(1, 0);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-b", "19200", "--turnaround", "100"}),
             qPrintable(bus.sims[0].errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath(), "-b", "19200"}, why), qPrintable(why));
    constexpr int Polls = 5;
    for (int i = 0; i < Polls; ++i)
        QVERIFY2(pollOnce(bus.line.masterPath(), "1", 19200, false, why), qPrintable(why));
    QCOMPARE(settledRequests(bus.sims[0]).size(), Polls);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    const QString err = bus.monitor.errText();
    static const QRegularExpression figures(
        QStringLiteral("address 1: .*turnaround min ([\\d.]+) / median ([\\d.]+) / max "
                       "([\\d.]+) ms"));
    const auto m = figures.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    const double median = m.captured(2).toDouble();
    QVERIFY2(median >= 50 && median <= 150, qPrintable(err));
    const QStringList lines = bus.monitor.outLines();
    QVERIFY2(lines.size() == Polls, qPrintable(lines.join('\n') + QLatin1Char('\n') + err));
    int measured = 0;
    for (const QString &line : lines) {
        QVERIFY2(parse(line).status == QLatin1String("ok"), qPrintable(line));
        measured += line.contains(QLatin1String(" turnaround=")) && !line.endsWith("hidden");
    }
    QVERIFY2(measured >= Polls - 1, qPrintable(lines.join('\n')));
}

void TestCliMonitor::listenerKeptFromRunning()
{
    // A loaded laptop keeps the monitor from running while the master polls: stopped here
    // outright, with Ctrl+C pressed before it runs again. What the port holds by then was
    // heard before the stop and is every bit a valid exchange.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-m", "B"}), qPrintable(bus.sims[0].errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath(), "-m", "B"}, why), qPrintable(why));
    QVERIFY(bus.monitor.sendSignal(SIGSTOP));
    constexpr int Polls = 3;
    for (int i = 0; i < Polls; ++i)
        QVERIFY2(pollOnce(bus.line.masterPath(), "1", 9600, false, why), qPrintable(why));
    const QStringList requests = settledRequests(bus.sims[0]);
    QCOMPARE(requests.size(), Polls);
    QVERIFY(bus.monitor.sendSignal(SIGINT));
    QVERIFY(bus.monitor.sendSignal(SIGCONT));
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);

    const QStringList lines = bus.monitor.outLines();
    QCOMPARE(lines.size(), Polls);
    for (int i = 0; i < Polls; ++i) {
        const Heard heard = parse(lines[i]);
        QVERIFY2(heard.status == QLatin1String("ok"), qPrintable(lines[i]));
        QCOMPARE(heard.values, coordinatesOf(requests[i]));
    }
    const QString err = bus.monitor.errText();
    QVERIFY2(err.contains(QLatin1String("address 1: 3 requests, 3 answers, 0 missing")),
             qPrintable(err));
}

void TestCliMonitor::stoppedWhileAnAnswerIsOnItsWay()
{
    // Ctrl+C once the request is heard, while the device takes 300 ms to answer: the answer
    // still belongs to the run, and the device is not blamed for a missing one.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"--turnaround", "300"}), qPrintable(bus.sims[0].errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath(), "--trace"}, why), qPrintable(why));
    MbpollMaster master;
    QVERIFY2(master.start(masterPoll(bus.line.masterPath(), QStringLiteral("1"), 9600, false, 0)),
             qPrintable(master.errorString()));
    // The trace shows each read: the request's last bytes are its CRC.
    QVERIFY2(bus.monitor.waitForErr("C5 C8", 20000), qPrintable(bus.monitor.errText()));
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    master.stop();

    const QStringList lines = bus.monitor.outLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(parse(lines[0]).status == QLatin1String("ok"), qPrintable(lines[0]));
    const QString err = bus.monitor.errText();
    QVERIFY2(err.contains(QLatin1String("address 1: 1 requests, 1 answers, 0 missing")),
             qPrintable(err));
}

void TestCliMonitor::csvFileAndTrace()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QVERIFY2(bus.startSim(0, {"-m", "B", "--fixed", "--absolute", "0x12345678", "--relative", "-2",
                              "--ref-mark", "77"}),
             qPrintable(bus.sims[0].errorString()));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("bus.csv"));
    QString why;
    QVERIFY2(
        startMonitor(bus.monitor, {bus.line.tapPath(), "-m", "B", "--csv", csv, "--trace"}, why),
        qPrintable(why));
    QVERIFY2(pollOnce(bus.line.masterPath(), "1", 9600, false, why), qPrintable(why));
    settledRequests(bus.sims[0]);
    QTest::qWait(5 * TapLatencyMs);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);

    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList rows =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], QStringLiteral("time,address,function,request,absolute,relative,ref,"
                                     "captured,settings,status,turnaround_ms,line"));
    const QString time = rows[1].section(QLatin1Char(','), 0, 0);
    QVERIFY2(time.endsWith(QLatin1Char('Z')) &&
                 qAbs(QDateTime::fromString(time, Qt::ISODateWithMs)
                          .msecsTo(QDateTime::currentDateTimeUtc())) < 60000,
             qPrintable(time));
    QCOMPARE(rows[1].section(QLatin1Char(','), 1, 9),
             QStringLiteral("1,03,coordinates,305419896,-2,77,,,ok"));

    // The trace: every read in hex, which together are the request and the answer.
    static const QRegularExpression read(QStringLiteral("^ *\\d+\\.\\d{3} ms < (.*)$"),
                                         QRegularExpression::MultilineOption);
    QStringList reads;
    for (auto it = read.globalMatch(bus.monitor.errText()); it.hasNext();)
        reads << it.next().captured(1);
    const QString heard = reads.join(QLatin1Char(' '));
    QVERIFY2(heard.startsWith(QLatin1String("01 03 00 00 00 06 C5 C8 01 03 0C")),
             qPrintable(heard));
    QCOMPARE(heard.split(QLatin1Char(' ')).size(), 8 + 17);
}

void TestCliMonitor::refusedParity()
{
    // A pseudo-terminal takes no parity: the monitor says so and ends, as it would for an
    // adapter that refuses a setting.
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    const Run run = runCli({"monitor", bus.line.tapPath(), "-p", "even"}, 10000);
    QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
    const QString err = run.err;
    QVERIFY2(err.contains(QLatin1String("the port refuses 9600 baud, parity even, 2 stop bits")),
             qPrintable(err));
    QCOMPARE(bus.line.tapBytesWritten(), qint64(0));
}

void TestCliMonitor::portGoneEndsTheRun()
{
    // The adapter is pulled out while the monitor listens: its terminal hangs up.
    int master = -1;
    int terminal = -1;
    char name[64] = {};
    QVERIFY(::openpty(&master, &terminal, name, nullptr, nullptr) == 0);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    ChildProgram monitor;
    QString why;
    QVERIFY2(startMonitor(monitor, {QString::fromLocal8Bit(name)}, why), qPrintable(why));
    // One whole exchange, then a request whose answer the pulled adapter never hands over:
    // whether the device answered it cannot be known, so it counts for nothing.
    const QByteArray heard = QByteArray::fromHex("010300000006c5c8"
                                                 "01030c000500000007000000090000247e"
                                                 "010300000006c5c8");
    QCOMPARE(::write(master, heard.constData(), std::size_t(heard.size())), ssize_t(heard.size()));
    QTest::qWait(200);
    ::close(terminal);
    ::close(master);
    const Run run = monitor.finish(10000);
    QVERIFY2(run.exitCode == 3, qPrintable(describe(run)));
    const QString err = run.err;
    QVERIFY2(err.contains(QLatin1String("the port has gone")), qPrintable(err));
    // What it heard before is reported.
    QVERIFY2(err.contains(QLatin1String("address 1: 1 requests, 1 answers, 0 missing")),
             qPrintable(err));
    const QStringList lines = monitor.outLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QLatin1String("absolute=5 relative=7 ref=9 ok")),
             qPrintable(lines[0]));
}

void TestCliMonitor::silentBus()
{
    Bus bus(1);
    QVERIFY2(bus.line.isValid(), qPrintable(bus.line.errorString()));
    QString why;
    QVERIFY2(startMonitor(bus.monitor, {bus.line.tapPath()}, why), qPrintable(why));
    QTest::qWait(300);
    QCOMPARE(bus.monitor.interrupt().exitCode, 130);
    QVERIFY(bus.monitor.out.isEmpty());
    const QString err = bus.monitor.errText();
    QVERIFY2(err.contains(QLatin1String("nothing heard")) &&
                 !err.contains(QLatin1String("address ")),
             qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCliMonitor)
#include "tst_cli_monitor.moc"
