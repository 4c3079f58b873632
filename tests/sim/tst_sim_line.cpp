// zemra-sim on a pseudo-terminal line, driven by an independent master (mbpoll): coordinates
// in each model's word order, motion, reference-mark capture, settings write, exceptions and
// every injected fault as the master sees it.

#include "childprogram.h"
#include "mbpollmaster.h"
#include "prerequisite.h"
#include "ptypair.h"
#include "referencecrc.h"
#include "simprocess.h"
#include "speedline.h"
#include "zemra_version.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace {

// How long a poll may take before it is ended: its own timeout is a second at the most.
constexpr int PollLimitMs = 15000;

// An mbpoll poll on `port`: `what` it reads or writes, at address 1, 9600 baud and 8N2
// unless the caller sets other fields.
MbpollPoll pollOn(const QString &port, const QStringList &what)
{
    MbpollPoll poll;
    poll.port = port;
    poll.what = what;
    return poll;
}

// The value of `key=` in a simulator line.
qint64 field(const QString &line, const QString &key)
{
    const auto m = QRegularExpression("\\b" + key + "=(-?\\d+)").match(line);
    return m.hasMatch() ? m.captured(1).toLongLong() : std::numeric_limits<qint64>::min();
}

// The time field of a request line: when the request arrived, in seconds since start.
const QRegularExpression TimeField(" t=\\d+\\.\\d{6}(?= -> )");

QString withoutTime(QString line)
{
    return line.remove(TimeField);
}

const QStringList ReadCoordinates = mbpollRead(QStringLiteral("4:int"), 0, 3);
const QStringList ReadCoordinatesHighFirst = ReadCoordinates + QStringList{"-B"};
const QStringList ReadCoil = mbpollRead(QStringLiteral("0"), 0, 1);
const QStringList WriteRegisters = mbpollWrite(QStringLiteral("4"), 0);

// A line with the simulator on one end and the master's end open in the test as well, so
// that bytes an earlier fault left on the line can be cleared before the next request.
class Bench
{
public:
    ~Bench()
    {
        if (peer >= 0)
            ::close(peer);
    }

    bool start(const QStringList &simArgs, QString &error)
    {
        if (!pair.isValid()) {
            error = pair.errorString();
            return false;
        }
        peer = ::open(QFile::encodeName(pair.pathB()).constData(),
                      O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (peer < 0) {
            error = "cannot open the master's end";
            return false;
        }
        if (sim.startWith(QStringList{pair.pathA()} << simArgs))
            return true;
        error = sim.errorString();
        return false;
    }

    // Reads and drops whatever is waiting on the master's end until it has been quiet
    // for a while: late halves, delayed answers and bursts of an earlier fault.
    void clearLine()
    {
        const QDeadlineTimer deadline(3000);
        char buffer[512];
        while (!deadline.hasExpired()) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                return;
            if (::read(peer, buffer, sizeof buffer) <= 0)
                return;
        }
    }

    // One mbpoll run, then the simulator's line for that request.
    MbpollRun request(const QStringList &what, const QStringList &values, QString &simLine,
                      int address = 1, int baud = 9600, const QString &timeout = "0.5")
    {
        clearLine();
        MbpollPoll poll = pollOn(pair.pathB(), what);
        poll.addresses = QString::number(address);
        poll.baud = baud;
        poll.timeoutSeconds = timeout;
        poll.values = values;
        const MbpollRun run = runMbpoll(poll, PollLimitMs);
        simLine = sim.take(QRegularExpression("^(req|ignored|bad-frame) "));
        return run;
    }

    // Writes a raw frame from the master's end and reads `answerSize` bytes of answer.
    QByteArray exchange(const QByteArray &frame, int answerSize)
    {
        clearLine();
        if (::write(peer, frame.constData(), size_t(frame.size())) != frame.size())
            return {};
        QByteArray answer;
        const QDeadlineTimer deadline(2000);
        while (answer.size() < answerSize && !deadline.hasExpired()) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            if (n > 0)
                answer.append(buffer, int(n));
        }
        return answer;
    }

    // Writes a raw frame from the master's end; the arrival time of each of `answerSize`
    // answer bytes, in nanoseconds from the write.
    QVector<qint64> timedExchange(const QByteArray &frame, int answerSize)
    {
        clearLine();
        QElapsedTimer clock;
        clock.start();
        if (::write(peer, frame.constData(), size_t(frame.size())) != frame.size())
            return {};
        QVector<qint64> arrivals;
        while (arrivals.size() < answerSize && clock.elapsed() < 2000) {
            pollfd p{peer, POLLIN, 0};
            if (::poll(&p, 1, int(2000 - clock.elapsed())) <= 0)
                break;
            char buffer[256];
            const ssize_t n = ::read(peer, buffer, sizeof buffer);
            const qint64 now = clock.nsecsElapsed();
            for (ssize_t i = 0; i < n; ++i)
                arrivals << now;
        }
        return arrivals;
    }

    PtyPair pair;
    SimProcess sim;
    int peer = -1;
};

// Opens one end of a speed line as a program would: raw, at a speed and stop bits.
int openEnd(const QString &path, speed_t speed, int stopBits)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, speed);
    if (stopBits == 2)
        t.c_cflag |= CSTOPB;
    else
        t.c_cflag &= ~tcflag_t(CSTOPB);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

using Clock = std::chrono::steady_clock;

// One read: its bytes, and when they came.
struct Read
{
    QByteArray bytes;
    Clock::time_point at;
};

// The reads from `fd` until `count` bytes have come or the line has been quiet for
// `quietMs`.
std::vector<Read> readsFrom(int fd, int count, int quietMs)
{
    std::vector<Read> reads;
    for (int total = 0; total < count;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        reads.push_back({QByteArray(buffer, int(n)), Clock::now()});
        total += int(n);
    }
    return reads;
}

// The same, the bytes joined; `firstAt` gets the arrival of the first.
QByteArray readFrom(int fd, int count, int quietMs, Clock::time_point *firstAt = nullptr)
{
    QByteArray bytes;
    const std::vector<Read> reads = readsFrom(fd, count, quietMs);
    for (const Read &r : reads)
        bytes += r.bytes;
    if (firstAt && !reads.empty())
        *firstAt = reads.front().at;
    return bytes;
}

// The first firing at or after `t` of a latency timer that runs from `start`.
Clock::time_point firingAfter(Clock::time_point start, std::chrono::milliseconds latency,
                              Clock::time_point t)
{
    const auto periods = (t - start + latency - std::chrono::nanoseconds(1)) / latency;
    return start + periods * latency;
}

// A speed line with one device and a listener, each end opened by the test; the master and
// the device at 9600 baud, 2 stop bits.
struct TapBench
{
    explicit TapBench(int tapLatencyMs) : line(1, 0, tapLatencyMs) {}
    ~TapBench()
    {
        for (const int fd : {master, device, tap})
            if (fd >= 0)
                ::close(fd);
    }

    bool open(speed_t tapSpeed, int tapStopBits)
    {
        master = openEnd(line.masterPath(), B9600, 2);
        device = openEnd(line.devicePath(), B9600, 2);
        tap = openEnd(line.tapPath(), tapSpeed, tapStopBits);
        return master >= 0 && device >= 0 && tap >= 0;
    }

    SpeedLine line;
    int master = -1;
    int device = -1;
    int tap = -1;
};

#define START_BENCH(bench, args)                                                                   \
    do {                                                                                           \
        QString startError;                                                                        \
        QVERIFY2((bench).start(args, startError), qPrintable(startError));                         \
    } while (false)

// Fixed values that tell the three coordinates and both word orders apart.
const QStringList FixedValues{"--fixed", "--absolute", "0x12345678", "--relative",
                              "-2",      "--ref-mark", "-65537"};

} // namespace

class TestSimLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void endsOnSignal_data();
    void endsOnSignal();
    void coordinatesInEachWordOrder_data();
    void coordinatesInEachWordOrder();
    void sensorMoves_data();
    void sensorMoves();
    void requestTimes_data();
    void requestTimes();
    void referenceMarkCapture();
    void settingsWrite_data();
    void settingsWrite();
    void exceptions_data();
    void exceptions();
    void onlyItsOwnAddress();
    void faults_data();
    void faults();
    void faultCount();
    void faultRate();
    void pacedLine_data();
    void pacedLine();
    void tapHearsTheBus_data();
    void tapHearsTheBus();
    void tapNeverDrivesTheBus();
    void everyListenerHearsTheWholeBus();
    void adapterAtTheMaster_data();
    void adapterAtTheMaster();
    void ownPort_data();
    void ownPort();
    void ownPortRefuses_data();
    void ownPortRefuses();
    void ownPortKeepsSpeed_data();
    void ownPortKeepsSpeed();
};

void TestSimLine::initTestCase()
{
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(),
                  QStringLiteral("ZEMRA_SIM names no simulator"));
    for (const char *tool : {"mbpoll", "socat"})
        ZEMRA_REQUIRE(!QStandardPaths::findExecutable(tool).isEmpty(),
                      QString("%1 is not installed (scripts/test installs it)").arg(tool));
}

void TestSimLine::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: zemra-sim"
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << "zemra-sim (zemra-modbus) " ZEMRA_VERSION "\n"
                             << "";
    QTest::newRow("no port") << QStringList{} << 2 << ""
                             << "no serial port";
    QTest::newRow("bad address") << QStringList{"/dev/null", "--address", "300"} << 2 << ""
                                 << "--address";
    QTest::newRow("bad attached address") << QStringList{"/dev/null", "-a300"} << 2 << ""
                                          << "bad value for -a: '300'";
    QTest::newRow("bad fault rate") << QStringList{"/dev/null", "--no-answer", "2.5"} << 2 << ""
                                    << "--no-answer";
    QTest::newRow("unknown option") << QStringList{"/dev/null", "--colour", "red"} << 2 << ""
                                    << "zemra-sim: unrecognized option '--colour'\n"
                                       "Try 'zemra-sim --help'.";
    QTest::newRow("missing port") << QStringList{"/nonexistent/ttyUSB9"} << 2 << ""
                                  << "cannot open /nonexistent/ttyUSB9";
    QTest::newRow("port beginning with - after --")
        << QStringList{"-a", "2", "--", "-ttyUSB9"} << 2 << ""
        << "cannot open -ttyUSB9: No such file";
    QTest::newRow("not a terminal") << QStringList{"/dev/null"} << 2 << ""
                                    << "zemra-sim: /dev/null is not a terminal";
}

void TestSimLine::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);

    const Run run = SimProcess::run(args, 5000);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2(run.out.contains(stdoutHas), qPrintable(run.out));
    QVERIFY2(run.err.contains(stderrHas), qPrintable(run.err));
    QVERIFY(!QRegularExpression("^ready ", QRegularExpression::MultilineOption)
                 .match(run.out)
                 .hasMatch());
}

void TestSimLine::endsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("duringDelay");

    QTest::newRow("SIGINT while waiting") << int(SIGINT) << "INT" << false;
    QTest::newRow("SIGTERM while waiting") << int(SIGTERM) << "TERM" << false;
    QTest::newRow("SIGTERM inside a 60 s delay") << int(SIGTERM) << "TERM" << true;
}

void TestSimLine::endsOnSignal()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(bool, duringDelay);

    Bench bench;
    START_BENCH(bench, (QStringList{"--delay", "1", "--delay-ms", "60000"}));
    if (duringDelay) {
        // The request goes out; once the simulator has taken it off its end of the line it
        // sits in the delay before its answer.
        MbpollPoll poll = pollOn(bench.pair.pathB(), ReadCoordinates);
        poll.timeoutSeconds = QStringLiteral("0.1");
        runMbpoll(poll, PollLimitMs);
        const int fd = ::open(QFile::encodeName(bench.pair.slavePathA()).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        int waiting = -1;
        const QDeadlineTimer deadline(3000);
        while ((::ioctl(fd, FIONREAD, &waiting) != 0 || waiting > 0) && !deadline.hasExpired())
            QTest::qWait(10);
        ::close(fd);
        QCOMPARE(waiting, 0);
    }
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(bench.sim.stop(signal), 0);
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(bench.sim.lastLine(), "stop signal=" + name);
}

void TestSimLine::coordinatesInEachWordOrder_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("highWordFirst"); // mbpoll -B
    QTest::addColumn<qint64>("absolute");
    QTest::addColumn<qint64>("relative");
    QTest::addColumn<qint64>("lastRefMark");

    // Each model read in its own order gives the values back; read in the other order the
    // halves swap: 0x12345678 becomes 0x56781234, -2 (FFFFFFFE) becomes -65537 (FFFEFFFF).
    QTest::newRow("А, low register first") << "A" << false << 0x12345678ll << -2ll << -65537ll;
    QTest::newRow("Б, high register first")
        << QString::fromUtf8("Б") << true << 0x12345678ll << -2ll << -65537ll;
    QTest::newRow("А read high first") << "A" << true << 0x56781234ll << -65537ll << -2ll;
    QTest::newRow("Б read low first") << "B" << false << 0x56781234ll << -65537ll << -2ll;
}

void TestSimLine::coordinatesInEachWordOrder()
{
    QFETCH(QString, model);
    QFETCH(bool, highWordFirst);
    QFETCH(qint64, absolute);
    QFETCH(qint64, relative);
    QFETCH(qint64, lastRefMark);

    Bench bench;
    START_BENCH(bench, QStringList({"--model", model}) << FixedValues);
    QString simLine;
    const MbpollRun run =
        bench.request(highWordFirst ? ReadCoordinatesHighFirst : ReadCoordinates, {}, simLine);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    const auto values = run.values();
    QCOMPARE(values.value(0), absolute);
    QCOMPARE(values.value(2), relative);
    QCOMPARE(values.value(4), lastRefMark);
    QCOMPARE(withoutTime(simLine),
             QString("req n=1 slave=1 fn=03 addr=0 qty=6 -> answer abs=305419896 rel=-2 "
                     "ref=-65537"));
}

void TestSimLine::sensorMoves_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("direction"); // +1, -1, 0
    QTest::addColumn<qint64>("limit");  // values stay below; 0: no limit

    QTest::newRow("А forward") << QStringList{"--speed", "5000"} << 1 << 0ll;
    QTest::newRow("А backward through zero")
        << QStringList{"--speed", "-5000", "--absolute", "100"} << -1 << 0ll;
    QTest::newRow("А at rest") << QStringList{"--speed", "0", "--absolute", "777"} << 0 << 0ll;
    QTest::newRow("Б wraps at 12 bits")
        << QStringList{"--model", "B", "--bits", "12", "--speed", "2000", "--absolute", "3500"} << 1
        << 4096ll;
}

void TestSimLine::sensorMoves()
{
    QFETCH(QStringList, args);
    QFETCH(int, direction);
    QFETCH(qint64, limit);

    Bench bench;
    START_BENCH(bench, args);
    const bool modelB = args.contains("B");
    QVector<qint64> seen;
    bool wrapped = false;
    // Three reads show the direction; a wrapping sensor is read until it has wrapped.
    for (int i = 0; i < 12 && !(limit > 0 ? wrapped : seen.size() >= 3); ++i) {
        QString simLine;
        const MbpollRun run =
            bench.request(modelB ? ReadCoordinatesHighFirst : ReadCoordinates, {}, simLine);
        QVERIFY2(!run.failed(), qPrintable(run.output));
        const qint64 absolute = run.values().value(0);
        // What the master read is what the device sent at that moment.
        QCOMPARE(absolute, field(simLine, "abs"));
        QCOMPARE(run.values().value(2), absolute); // no mark captured yet: relative = absolute
        if (limit > 0)
            QVERIFY2(absolute >= 0 && absolute < limit, qPrintable(QString::number(absolute)));
        if (!seen.isEmpty()) {
            const qint64 step = absolute - seen.last();
            if (direction == 0)
                QCOMPARE(step, 0ll);
            else if (limit > 0 && step < 0)
                wrapped = true;
            else
                QVERIFY2(step * direction > 0, qPrintable(QString::number(step)));
        }
        seen << absolute;
    }
    if (limit > 0)
        QVERIFY2(wrapped, "the sensor did not wrap within 12 reads");
    if (direction < 0)
        QVERIFY(seen.last() < 0);
}

void TestSimLine::requestTimes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("wallClock");

    QTest::newRow("since the start") << QStringList{} << false;
    QTest::newRow("--wall-clock") << QStringList{"--wall-clock"} << true;
}

void TestSimLine::requestTimes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, wallClock);

    QElapsedTimer sinceStart;
    sinceStart.start();
    Bench bench;
    START_BENCH(bench, args);
    for (int i = 0; i < 2; ++i) {
        const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        QString simLine;
        const MbpollRun run = bench.request(ReadCoordinates, {}, simLine);
        QVERIFY2(!run.failed(), qPrintable(run.output));
        const double after = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
        const double elapsedAfter = double(sinceStart.nsecsElapsed()) / 1e9;
        const auto m = QRegularExpression(" t=(\\d+\\.\\d{6}) -> ").match(simLine);
        QVERIFY2(m.hasMatch(), qPrintable(simLine));
        const double t = m.captured(1).toDouble();
        // The request arrived while mbpoll ran: by the system clock with --wall-clock (a
        // millisecond's rounding either way), else within the simulator's own run.
        if (wallClock)
            QVERIFY2(t >= before - 0.001 && t <= after + 0.001,
                     qPrintable(QString("%1 not in [%2, %3]")
                                    .arg(t, 0, 'f', 6)
                                    .arg(before, 0, 'f', 3)
                                    .arg(after, 0, 'f', 3)));
        else
            QVERIFY2(t <= elapsedAfter, qPrintable(QString("%1 s after a start %2 s ago")
                                                       .arg(t, 0, 'f', 6)
                                                       .arg(elapsedAfter, 0, 'f', 3)));
    }
}

void TestSimLine::referenceMarkCapture()
{
    Bench bench;
    START_BENCH(bench, (QStringList{"--speed", "20000", "--ref-every", "10000"}));
    QString simLine;

    MbpollRun run = bench.request(ReadCoil, {}, simLine);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    QCOMPARE(run.values().value(0), 0ll);
    QVERIFY2(simLine.endsWith("-> answer coil=0"), qPrintable(simLine));

    run = bench.request(ReadCoordinates, {}, simLine);
    const qint64 beforeArming = run.values().value(0);

    run = bench.request(WriteRegisters, {"0", "0"}, simLine);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    QVERIFY2(withoutTime(simLine).endsWith("fn=10 addr=0 qty=2 -> answer arm"),
             qPrintable(simLine));

    // 20000 counts per second reach the next mark within half a second.
    bool captured = false;
    for (int i = 0; i < 30 && !captured; ++i) {
        run = bench.request(ReadCoil, {}, simLine);
        QVERIFY2(!run.failed(), qPrintable(run.output));
        captured = run.values().value(0) == 1;
        QCOMPARE(simLine.endsWith("-> answer coil=1"), captured);
    }
    QVERIFY(captured);

    run = bench.request(ReadCoordinates, {}, simLine);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    const auto values = run.values();
    const qint64 absolute = values.value(0), relative = values.value(2), mark = values.value(4);
    QVERIFY2(mark > beforeArming && mark % 10000 == 0, qPrintable(QString::number(mark)));
    QVERIFY(mark <= absolute);
    QCOMPARE(relative, absolute - mark);

    run = bench.request(ReadCoil, {}, simLine);
    QCOMPARE(run.values().value(0), 1ll);
}

void TestSimLine::settingsWrite_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("frame");   // raw frame from the master's end, or empty
    QTest::addColumn<QStringList>("values"); // else written with mbpoll
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("settingsLine");
    QTest::addColumn<qint64>("absolute");  // read at the new address
    QTest::addColumn<int>("termiosSpeed"); // of the simulator's port, 0: not a Bxxx rate

    // mbpoll writes a single register with function 6, so the one-register settings write of
    // ЗЕМРА-А goes out as a raw frame: the documented one, or one with the reference CRC.
    QTest::newRow("А address 5 at 9600, documented frame")
        << "A" << QByteArray::fromHex("011000000001020605 65F3") << QStringList{} << 5 << 9600
        << "settings address=5 baud=9600" << 0x12345678ll << int(B9600);
    QTest::newRow("А address 17 at 57600")
        << "A" << withReferenceCrc(QByteArray::fromHex("0110000000010203 11")) << QStringList{}
        << 17 << 57600 << "settings address=17 baud=57600" << 0x12345678ll << int(B57600);
    QTest::newRow("А address 2 at 28800")
        << "A" << withReferenceCrc(QByteArray::fromHex("0110000000010201 02")) << QStringList{} << 2
        << 28800 << "settings address=2 baud=28800" << 0x12345678ll << 0;
    QTest::newRow("Б address 2 at 19200, width 24, by mbpoll")
        << "B" << QByteArray() << QStringList{"2", "24"} << 2 << 19200
        << "settings address=2 baud=19200 bits=24" << 0x345678ll << int(B19200);
}

void TestSimLine::settingsWrite()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, frame);
    QFETCH(QStringList, values);
    QFETCH(int, address);
    QFETCH(int, baud);
    QFETCH(QString, settingsLine);
    QFETCH(qint64, absolute);
    QFETCH(int, termiosSpeed);

    Bench bench;
    START_BENCH(bench, QStringList({"--model", model}) << FixedValues);
    const QStringList read = model == "A" ? ReadCoordinates : ReadCoordinatesHighFirst;

    if (!frame.isEmpty()) {
        // The answer echoes function, start and quantity, at the old address 1.
        const QByteArray expected = withReferenceCrc(frame.left(6));
        QCOMPARE(bench.exchange(frame, expected.size()).toHex(' '), expected.toHex(' '));
    } else {
        QString simLine;
        const MbpollRun run = bench.request(WriteRegisters, values, simLine);
        QVERIFY2(!run.failed(), qPrintable(run.output));
        QVERIFY2(run.output.contains("Written 2 references"), qPrintable(run.output));
    }
    const QString line = bench.sim.take(QRegularExpression("^settings "));
    QCOMPARE(line, settingsLine);

    // The simulator's own port now runs at the new rate.
    if (termiosSpeed != 0) {
        const int fd = ::open(QFile::encodeName(bench.pair.slavePathA()).constData(),
                              O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(fd >= 0);
        termios t{};
        const bool got = ::tcgetattr(fd, &t) == 0;
        ::close(fd);
        QVERIFY(got);
        QCOMPARE(int(cfgetospeed(&t)), termiosSpeed);
    }

    QString simLine;
    MbpollRun run = bench.request(read, {}, simLine, address, baud);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    QCOMPARE(run.values().value(0), absolute);
    QVERIFY2(simLine.startsWith(QString("req n=2 slave=%1 fn=03").arg(address)),
             qPrintable(simLine));

    run = bench.request(read, {}, simLine, 1, 9600);
    QVERIFY2(run.output.contains("Connection timed out"), qPrintable(run.output));
    QCOMPARE(simLine, QString("ignored slave=1"));
}

void TestSimLine::exceptions_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("message"); // libmodbus's text for the exception code
    QTest::addColumn<QString>("code");

    const QString illegalFunction = "Illegal function", illegalAddress = "Illegal data address",
                  illegalValue = "Illegal data value";
    QTest::newRow("input registers (fn 04)")
        << "A" << QStringList{"-t", "3", "-r", "0"} << QStringList{} << illegalFunction << "01";
    QTest::newRow("discrete inputs (fn 02)")
        << "B" << QStringList{"-t", "1", "-r", "0"} << QStringList{} << illegalFunction << "01";
    QTest::newRow("one register written with fn 06")
        << "A" << WriteRegisters << QStringList{"1541"} << illegalFunction << "01";
    QTest::newRow("register 6") << "A" << QStringList{"-t", "4", "-r", "6", "-c", "1"}
                                << QStringList{} << illegalAddress << "02";
    QTest::newRow("seven registers") << "B" << QStringList{"-t", "4", "-r", "0", "-c", "7"}
                                     << QStringList{} << illegalAddress << "02";
    QTest::newRow("coil 1") << "A" << QStringList{"-t", "0", "-r", "1"} << QStringList{}
                            << illegalAddress << "02";
    QTest::newRow("write at register 1") << "A" << QStringList{"-t", "4", "-r", "1"}
                                         << QStringList{"0", "0"} << illegalAddress << "02";
    QTest::newRow("А search write not zero")
        << "A" << WriteRegisters << QStringList{"1", "2"} << illegalValue << "03";
    QTest::newRow("Б speed code 5")
        << "B" << WriteRegisters << QStringList{"1281", "24"} << illegalValue << "03";
}

void TestSimLine::exceptions()
{
    QFETCH(QString, model);
    QFETCH(QStringList, options);
    QFETCH(QStringList, values);
    QFETCH(QString, message);
    QFETCH(QString, code);

    Bench bench;
    START_BENCH(bench, QStringList({"--model", model}) << FixedValues);
    QString simLine;
    MbpollRun run = bench.request(options, values, simLine);
    QVERIFY2(run.failed() && run.output.contains(message), qPrintable(run.output));
    QVERIFY2(simLine.endsWith("-> exception " + code), qPrintable(simLine));

    // Refused, nothing changed: the device still answers at its address.
    run = bench.request(model == "A" ? ReadCoordinates : ReadCoordinatesHighFirst, {}, simLine);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    QCOMPARE(run.values().value(0), 0x12345678ll);
}

void TestSimLine::onlyItsOwnAddress()
{
    Bench bench;
    START_BENCH(bench, QStringList({"--address", "3"}) << FixedValues);
    QString simLine;
    MbpollRun run = bench.request(ReadCoordinates, {}, simLine, 7);
    QVERIFY2(run.output.contains("Connection timed out"), qPrintable(run.output));
    QCOMPARE(simLine, QString("ignored slave=7"));

    // The very next request at its own address is answered, not taken for slave 7's answer.
    run = bench.request(ReadCoordinates, {}, simLine, 3);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    QCOMPARE(run.values().value(0), 0x12345678ll);
    QVERIFY2(simLine.startsWith("req n=1 slave=3 "), qPrintable(simLine));
}

void TestSimLine::faults_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("timeout"); // mbpoll -o, seconds
    QTest::addColumn<QString>("master");  // mbpoll's error, or "" when the read succeeds
    QTest::addColumn<QString>("simFault");

    const QString timedOut = "Connection timed out";
    QTest::newRow("no answer") << QStringList{"--no-answer", "1"} << "0.5" << timedOut
                               << "fault no-answer | answer";
    QTest::newRow("wrong CRC") << QStringList{"--bad-crc", "1"} << "0.5"
                               << "Invalid CRC"
                               << "fault bad-crc | answer";
    QTest::newRow("another address") << QStringList{"--other-address", "1"} << "0.5"
                                     << "Response not from requested slave"
                                     << "fault other-address slave=2 | answer";
    QTest::newRow("exception 04") << QStringList{"--exception", "1"} << "0.5"
                                  << "Slave device or server failure"
                                  << "fault exception code=04 | exception 04";
    QTest::newRow("exception 06") << QStringList{"--exception", "1", "--exception-code", "6"}
                                  << "0.5"
                                  << "Slave device or server is busy"
                                  << "fault exception code=06 | exception 06";
    // libmodbus waits 0.5 s between bytes of one answer. Each gap is a tenth of that, or three
    // times it, so that a busy machine does not take one for the other.
    QTest::newRow("split, short gap") << QStringList{"--split", "1", "--split-gap", "50"} << "0.5"
                                      << ""
                                      << "fault split gap=50 | answer";
    QTest::newRow("split, gap over the master's byte timeout")
        << QStringList{"--split", "1", "--split-gap", "1500"} << "0.5" << timedOut
        << "fault split gap=1500 | answer";
    QTest::newRow("delay within the master's timeout")
        << QStringList{"--delay", "1", "--delay-ms", "300"} << "1.0"
        << ""
        << "fault delay ms=300 | answer";
    QTest::newRow("delay over the master's timeout")
        << QStringList{"--delay", "1", "--delay-ms", "300"} << "0.1" << timedOut
        << "fault delay ms=300 | answer";
    QTest::newRow("garbage before the answer")
        << QStringList{"--garbage", "1", "--garbage-bytes", "3", "--seed", "3"} << "0.5"
        << "failed"
        << "fault garbage bytes=3 | answer";
    QTest::newRow("burst instead of the answer")
        << QStringList{"--burst", "1", "--burst-bytes", "300", "--seed", "3"} << "0.5"
        << "failed"
        << "fault burst bytes=300 | answer";
}

void TestSimLine::faults()
{
    QFETCH(QStringList, args);
    QFETCH(QString, timeout);
    QFETCH(QString, master);
    QFETCH(QString, simFault);

    Bench bench;
    START_BENCH(bench, args << FixedValues);
    QString simLine;
    MbpollRun run = bench.request(ReadCoordinates, {}, simLine, 1, 9600, timeout);
    QVERIFY2(withoutTime(simLine).startsWith("req n=1 slave=1 fn=03 addr=0 qty=6 -> " + simFault),
             qPrintable(simLine));
    if (master.isEmpty()) {
        QVERIFY2(!run.failed(), qPrintable(run.output));
        QCOMPARE(run.values().value(0), 0x12345678ll);
    } else {
        QVERIFY2(run.failed() && run.output.contains(master), qPrintable(run.output));
        QVERIFY(run.values().isEmpty());
    }

    // The fault hit request 1 only: request 2 is answered as usual.
    run = bench.request(ReadCoordinates, {}, simLine);
    QVERIFY2(!run.failed(), qPrintable(run.output));
    QCOMPARE(run.values().value(0), 0x12345678ll);
    QVERIFY2(withoutTime(simLine).startsWith("req n=2 slave=1 fn=03 addr=0 qty=6 -> answer"),
             qPrintable(simLine));
}

void TestSimLine::faultCount()
{
    Bench bench;
    START_BENCH(bench, QStringList({"--no-answer", "2@2"}) << FixedValues);
    const QVector<bool> answered{true, false, false, true, true};
    for (int i = 0; i < answered.size(); ++i) {
        QString simLine;
        const MbpollRun run = bench.request(ReadCoordinates, {}, simLine);
        QCOMPARE(!run.failed(), answered[i]);
        QCOMPARE(simLine.contains("fault no-answer"), !answered[i]);
    }
}

void TestSimLine::faultRate()
{
    // With this seed half of the requests, not all and not none, get a bad CRC; the master
    // sees exactly those.
    Bench bench;
    START_BENCH(bench, QStringList({"--bad-crc", "50%", "--seed", "42"}) << FixedValues);
    int faulted = 0;
    const int requests = 10;
    for (int i = 0; i < requests; ++i) {
        QString simLine;
        const MbpollRun run = bench.request(ReadCoordinates, {}, simLine);
        const bool fault = simLine.contains("fault bad-crc");
        faulted += fault;
        QCOMPARE(run.failed(), fault);
        QCOMPARE(run.output.contains("Invalid CRC"), fault);
    }
    QVERIFY2(faulted > 0 && faulted < requests, qPrintable(QString::number(faulted)));
}

void TestSimLine::pacedLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("bitsPerCharacter");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("turnaroundMs");

    QTest::newRow("9600 8N2, answer at once") << QStringList{"--pace"} << 11 << 9600 << 0;
    QTest::newRow("9600 8N2, 20 ms turnaround")
        << QStringList{"--pace", "--turnaround", "20"} << 11 << 9600 << 20;
    QTest::newRow("19200 8E1") << QStringList{"--pace", "-b", "19200", "-p", "even", "-s", "1"}
                               << 11 << 19200 << 0;
    QTest::newRow("2400 8N1, 5 ms turnaround")
        << QStringList{"--pace", "-b", "2400", "-s", "1", "--turnaround", "5"} << 10 << 2400 << 5;
}

void TestSimLine::pacedLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, bitsPerCharacter);
    QFETCH(int, baud);
    QFETCH(int, turnaroundMs);

    Bench bench;
    START_BENCH(bench, args << FixedValues);
    // Read coordinates at address 1: an 8-byte request, a 17-byte answer.
    const QByteArray request = QByteArray::fromHex("010300000006C5C8");
    const int answerSize = 17;
    const qint64 character = qint64(bitsPerCharacter) * 1'000'000'000 / baud;
    const qint64 turnaround = qint64(turnaroundMs) * 1'000'000;

    // Under load the simulator may start late and send the first bytes together; the
    // answer must still be spread over the line in one exchange of three.
    qint64 widestSpread = 0;
    for (int n = 1; n <= 3; ++n) {
        const QVector<qint64> arrivals = bench.timedExchange(request, answerSize);
        QCOMPARE(arrivals.size(), answerSize);
        // No byte comes before its time: the request takes its 8 characters to arrive, the
        // device its turnaround, then each answer byte one character. Late is possible on
        // a busy machine; early would be a line faster than its baud rate.
        const qint64 firstDue = request.size() * character + turnaround + character;
        for (int i = 0; i < answerSize; ++i)
            QVERIFY2(arrivals.at(i) >= firstDue + i * character,
                     qPrintable(QString("byte %1 after %2 ns").arg(i).arg(arrivals.at(i))));
        const qint64 lastDue = firstDue + (answerSize - 1) * character;
        QVERIFY2(arrivals.last() < lastDue + 200'000'000,
                 qPrintable(QString("last byte after %1 ns").arg(arrivals.last())));

        const QString line = bench.sim.take(QRegularExpression("^req "));
        QVERIFY2(line.startsWith(QString("req n=%1 slave=1 fn=03").arg(n)), qPrintable(line));
        QVERIFY2(TimeField.match(line).hasMatch(), qPrintable(line));
        widestSpread = qMax(widestSpread, arrivals.last() - arrivals.first());
    }
    QVERIFY2(widestSpread >= (answerSize - 1) * character / 2,
             qPrintable(QString("answer spread over %1 ns at most").arg(widestSpread)));
}

void TestSimLine::tapHearsTheBus_data()
{
    QTest::addColumn<int>("tapLatencyMs");
    QTest::addColumn<int>("tapSpeed"); // termios code
    QTest::addColumn<int>("tapStopBits");
    QTest::addColumn<bool>("intact");

    QTest::newRow("same framing, at once") << 0 << int(B9600) << 2 << true;
    QTest::newRow("same framing, 16 ms chunks") << 16 << int(B9600) << 2 << true;
    QTest::newRow("listener faster, at once") << 0 << int(B19200) << 2 << false;
    QTest::newRow("listener slower, 16 ms chunks") << 16 << int(B4800) << 2 << false;
    QTest::newRow("listener with 1 stop bit") << 0 << int(B9600) << 1 << false;
}

void TestSimLine::tapHearsTheBus()
{
    QFETCH(int, tapLatencyMs);
    QFETCH(int, tapSpeed);
    QFETCH(int, tapStopBits);
    QFETCH(bool, intact);

    TapBench bench(tapLatencyMs);
    QVERIFY2(bench.line.isValid(), qPrintable(bench.line.errorString()));
    QVERIFY(bench.open(speed_t(tapSpeed), tapStopBits));

    // A request, its answer, the next request: each sent once the one before has arrived,
    // as on a half-duplex bus.
    const QByteArray request = QByteArray::fromHex("010300000006C5C8");
    const QByteArray answer = withReferenceCrc(QByteArray::fromHex("010304000A0014"));
    const QByteArray next = QByteArray::fromHex("010100000001FDCA");
    const Clock::time_point sent = Clock::now();
    QCOMPARE(::write(bench.master, request.constData(), size_t(request.size())),
             ssize_t(request.size()));
    QCOMPARE(readFrom(bench.device, request.size(), 2000).toHex(' '), request.toHex(' '));
    QCOMPARE(::write(bench.device, answer.constData(), size_t(answer.size())),
             ssize_t(answer.size()));
    QCOMPARE(readFrom(bench.master, answer.size(), 2000).toHex(' '), answer.toHex(' '));
    QCOMPARE(::write(bench.master, next.constData(), size_t(next.size())), ssize_t(next.size()));
    QCOMPARE(readFrom(bench.device, next.size(), 2000).toHex(' '), next.toHex(' '));

    const QByteArray all = request + answer + next;
    Clock::time_point firstAt = sent;
    // At 16 ms a chunk the listener may still be waiting for the last one.
    const QByteArray heard =
        readFrom(bench.tap, intact ? all.size() : 4 * all.size(), 500, &firstAt);
    if (intact) {
        QCOMPARE(heard.toHex(' '), all.toHex(' '));
    } else {
        QVERIFY2(!heard.isEmpty(), "a listener at another framing heard nothing at all");
        for (const QByteArray &frame : {request, answer, next})
            QVERIFY2(!heard.contains(frame), qPrintable(heard.toHex(' ')));
    }
    // The adapter holds the first byte until its timer fires; early would be no adapter at
    // all.
    if (tapLatencyMs > 0) {
        const Clock::time_point firing =
            firingAfter(bench.line.timerStart(), std::chrono::milliseconds(tapLatencyMs), sent);
        QVERIFY2(firstAt >= firing, qPrintable(QString("first byte %1 us before the firing")
                                                   .arg((firing - firstAt).count() / 1000)));
    }
    // Only what the listener heard was garbled: the master and the device agree.
    if (intact)
        QCOMPARE(bench.line.garbledChunks(), 0);
    else
        QVERIFY(bench.line.garbledChunks() >= 3);
}

void TestSimLine::tapNeverDrivesTheBus()
{
    TapBench bench(0);
    QVERIFY2(bench.line.isValid(), qPrintable(bench.line.errorString()));
    QVERIFY(bench.open(B9600, 2));
    const QByteArray chatter = QByteArray::fromHex("010300000006C5C8") + QByteArray(300, 'x');
    QCOMPARE(::write(bench.tap, chatter.constData(), size_t(chatter.size())),
             ssize_t(chatter.size()));
    const QDeadlineTimer deadline(3000);
    while (bench.line.tapBytesWritten() < chatter.size() && !deadline.hasExpired())
        QTest::qWait(5);
    QCOMPARE(bench.line.tapBytesWritten(), qint64(chatter.size()));

    // Had the listener's bytes been passed on, they would arrive ahead of these.
    const QByteArray toDevice = QByteArray::fromHex("0101000000 01FDCA");
    QCOMPARE(::write(bench.master, toDevice.constData(), size_t(toDevice.size())),
             ssize_t(toDevice.size()));
    QCOMPARE(readFrom(bench.device, toDevice.size(), 2000).toHex(' '), toDevice.toHex(' '));
    const QByteArray toMaster = QByteArray::fromHex("0101010000 5188");
    QCOMPARE(::write(bench.device, toMaster.constData(), size_t(toMaster.size())),
             ssize_t(toMaster.size()));
    QCOMPARE(readFrom(bench.master, toMaster.size(), 2000).toHex(' '), toMaster.toHex(' '));
    // The listener still hears the bus, not itself.
    QCOMPARE(readFrom(bench.tap, 2 * toDevice.size(), 500).toHex(' '),
             (toDevice + toMaster).toHex(' '));
}

void TestSimLine::everyListenerHearsTheWholeBus()
{
    // Two listeners, each at an end of its own: both hear every byte of the bus, in order,
    // and neither hears what the other sends.
    SpeedLine line(1, 0, 0, 'N', 2);
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    QVERIFY(line.tapPath(0) != line.tapPath(1));
    const int master = openEnd(line.masterPath(), B9600, 2);
    const int device = openEnd(line.devicePath(), B9600, 2);
    const int taps[2] = {openEnd(line.tapPath(0), B9600, 2), openEnd(line.tapPath(1), B9600, 2)};
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : {master, device, taps[0], taps[1]})
            if (fd >= 0)
                ::close(fd);
    });
    QVERIFY(master >= 0 && device >= 0 && taps[0] >= 0 && taps[1] >= 0);

    const QByteArray chatter = QByteArray::fromHex("010100000001FDCA");
    QCOMPARE(::write(taps[0], chatter.constData(), size_t(chatter.size())),
             ssize_t(chatter.size()));
    const QDeadlineTimer deadline(3000);
    while (line.tapBytesWritten() < chatter.size() && !deadline.hasExpired())
        QTest::qWait(5);
    QCOMPARE(line.tapBytesWritten(), qint64(chatter.size()));

    const QByteArray request = QByteArray::fromHex("010300000006C5C8");
    const QByteArray answer = withReferenceCrc(QByteArray::fromHex("010304000A0014"));
    QCOMPARE(::write(master, request.constData(), size_t(request.size())), ssize_t(request.size()));
    QCOMPARE(readFrom(device, request.size(), 2000).toHex(' '), request.toHex(' '));
    QCOMPARE(::write(device, answer.constData(), size_t(answer.size())), ssize_t(answer.size()));
    QCOMPARE(readFrom(master, answer.size(), 2000).toHex(' '), answer.toHex(' '));
    // Read for more than the bus carried: a byte of the other listener's would show.
    for (const int tap : taps)
        QCOMPARE(readFrom(tap, 2 * (request.size() + answer.size()), 500).toHex(' '),
                 (request + answer).toHex(' '));
}

void TestSimLine::adapterAtTheMaster_data()
{
    QTest::addColumn<int>("phaseMs"); // where in the timer's period the device sends
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("expected"); // per read: its size, before or at the firing

    // The adapter model's own cases on the line, with a 300 ms timer that leaves every margin
    // wide: a byte sent late in a period goes at the next firing, not a whole latency after
    // it; a full packet goes at once.
    QTest::newRow("a byte late in a period") << 200 << 1 << "1 at";
    QTest::newRow("a burst shorter than a packet") << 20 << 40 << "40 at";
    QTest::newRow("a burst of one packet") << 20 << 62 << "62 before";
    QTest::newRow("a burst of more than a packet") << 20 << 70 << "62 before, 8 at";
}

void TestSimLine::adapterAtTheMaster()
{
    QFETCH(int, phaseMs);
    QFETCH(int, bytes);
    QFETCH(QString, expected);
    constexpr std::chrono::milliseconds latency(300);
    // Far above the relay's wake-up (a few ms), far below the difference from the wrong
    // schedule (100 ms and more).
    constexpr std::chrono::milliseconds late(60);

    SpeedLine line(1, int(latency.count()));
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    const int master = openEnd(line.masterPath(), B9600, 2);
    const int device = openEnd(line.devicePath(), B9600, 2);
    const auto closeBoth = qScopeGuard([&] {
        ::close(master);
        ::close(device);
    });
    QVERIFY(master >= 0 && device >= 0);

    // Send at the row's phase, within 10 ms of it.
    const auto phase = [&] { return (Clock::now() - line.timerStart()) % latency; };
    const auto wanted = std::chrono::milliseconds(phaseMs);
    while (phase() < wanted || phase() >= wanted + std::chrono::milliseconds(10))
        QTest::qSleep(1);
    const QByteArray sent(bytes, 'x');
    const Clock::time_point at = Clock::now();
    QCOMPARE(::write(device, sent.constData(), size_t(sent.size())), ssize_t(sent.size()));
    const Clock::time_point firing = firingAfter(line.timerStart(), latency, at);

    QStringList reads;
    QByteArray received;
    for (const Read &r : readsFrom(master, bytes, 2000)) {
        received += r.bytes;
        const QString when = r.at < firing          ? QStringLiteral("before")
                             : r.at < firing + late ? QStringLiteral("at")
                                                    : QStringLiteral("late");
        reads << QStringLiteral("%1 %2").arg(r.bytes.size()).arg(when);
    }
    QCOMPARE(reads.join(QStringLiteral(", ")), expected);
    QCOMPARE(received, sent);
}

void TestSimLine::ownPort_data()
{
    QTest::addColumn<QString>("before"); // what PATH is before: "", or a stale link's target
    QTest::addColumn<int>("signal");

    QTest::newRow("new path, SIGTERM") << "" << int(SIGTERM);
    QTest::newRow("new path, SIGINT") << "" << int(SIGINT);
    QTest::newRow("stale link of an ended simulator, SIGTERM") << "/dev/pts/987654" << int(SIGTERM);
}

void TestSimLine::ownPort()
{
    QFETCH(QString, before);
    QFETCH(int, signal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("zemra-port");
    if (!before.isEmpty())
        QVERIFY(QFile::link(before, path));
    SimProcess sim;
    QVERIFY2(sim.startWith({"--pty", path, "--fixed", "--absolute", "4242"}),
             qPrintable(sim.errorString()));
    QVERIFY2(sim.allOutput().startsWith("ready port=" + path + " "), qPrintable(sim.allOutput()));
    const QString terminal = QFileInfo(path).symLinkTarget();
    QVERIFY2(terminal.startsWith("/dev/pts/") && QFileInfo::exists(terminal), qPrintable(terminal));

    // Any master reads the device through the path; twice, as programs come and go.
    for (int n = 1; n <= 2; ++n) {
        const MbpollRun run = runMbpoll(pollOn(path, ReadCoordinates), PollLimitMs);
        QVERIFY2(!run.failed(), qPrintable(run.output));
        QCOMPARE(run.values().value(0), 4242ll);
    }

    QCOMPARE(sim.stop(signal), 0);
    QVERIFY2(!QFileInfo(path).isSymLink() && !QFileInfo::exists(path),
             "the link outlived the simulator");
}

void TestSimLine::ownPortRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("a file") << "file"
                            << "exists and is not a link a simulator left behind";
    QTest::newRow("a link elsewhere") << "link"
                                      << "exists and is not a link a simulator left";
    QTest::newRow("a link to a terminal in use") << "live"
                                                 << "which is in use";
    QTest::newRow("a folder that is not there") << "nofolder"
                                                << "cannot make";
}

void TestSimLine::ownPortRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath("zemra-port");
    SpeedLine other; // terminals another program holds
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes\n");
    } else if (kind == "link") {
        QVERIFY(QFile::link(dir.filePath("elsewhere"), path));
    } else if (kind == "live") {
        QVERIFY2(other.isValid(), qPrintable(other.errorString()));
        QVERIFY(QFile::link(other.masterPath(), path));
    } else {
        path = dir.filePath("missing/zemra-port");
    }
    const QString targetBefore = QFileInfo(path).symLinkTarget();

    const Run run = SimProcess::run({"--pty", path}, 5000);
    QVERIFY2(run.exitCode == 2, qPrintable(describe(run)));
    QVERIFY2(run.err.startsWith("zemra-sim: ") && run.err.contains(message), qPrintable(run.err));
    // Left as it was.
    QCOMPARE(QFileInfo(path).symLinkTarget(), targetBefore);
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("notes\n"));
    }
}

void TestSimLine::ownPortKeepsSpeed_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<bool>("answered");

    QTest::newRow("38400 both") << QStringList{"-b", "38400"} << 38400 << "2" << true;
    QTest::newRow("device 38400, master 9600")
        << QStringList{"-b", "38400"} << 9600 << "2" << false;
    QTest::newRow("device 9600, master 19200") << QStringList{} << 19200 << "2" << false;
    QTest::newRow("master with 1 stop bit") << QStringList{} << 9600 << "1" << false;
    QTest::newRow("both 1 stop bit") << QStringList{"-s", "1"} << 9600 << "1" << true;
    // mbpoll takes no echo, and no rate without a termios constant.
    QTest::newRow("57600 both, through the adapter")
        << QStringList{"-b", "57600", "--adapter-latency", "16"} << 57600 << "2" << true;
}

void TestSimLine::ownPortKeepsSpeed()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, baud);
    QFETCH(QString, stopBits);
    QFETCH(bool, answered);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("zemra-port");
    SimProcess sim;
    QVERIFY2(sim.startWith(QStringList{"--pty", path} << simArgs << FixedValues),
             qPrintable(sim.errorString()));
    MbpollPoll poll = pollOn(path, ReadCoordinates);
    poll.baud = baud;
    poll.stopBits = stopBits.toInt();
    const MbpollRun run = runMbpoll(poll, PollLimitMs);
    QVERIFY2(run.ended(), qPrintable(run.output));
    if (answered) {
        QVERIFY2(!run.failed(), qPrintable(run.output));
        QCOMPARE(run.values().value(0), 0x12345678ll);
        QVERIFY(!sim.take(QRegularExpression("^req n=1 slave=1 fn=03 "), 2000).isEmpty());
    } else {
        QVERIFY2(run.failed(), qPrintable(run.output));
        // The device heard no request of its own: nothing, or a garbled frame it dropped.
        QVERIFY2(sim.take(QRegularExpression("^req "), 300).isEmpty(), qPrintable(sim.allOutput()));
    }
}

QTEST_GUILESS_MAIN(TestSimLine)
#include "tst_sim_line.moc"
