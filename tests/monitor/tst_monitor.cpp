// The monitor's pieces without a port: overheard frames paired into exchanges and read as the
// device means them, the counts per address, and the line setting --baud auto keeps.

#include "cli/monitor/monitor.h"
#include "cli/options/options.h"
#include "device/frames.h"
#include "referencecrc.h"

#include <QtTest>

#include <optional>
#include <vector>

namespace {

using Kind = rtu::Verdict;
using Role = rtu::FrameRole;

// One overheard event: a frame (or damaged frame) of the given bytes, or n bytes of noise,
// and the reads its first and last byte came in.
struct Heard
{
    // The kind is set by hand, not found by a parser, so a case decides outright whether its bytes
    // count as a whole frame, a damaged one or noise.
    Kind kind;
    Role role;
    QByteArray bytes;
    // Read numbers tell whether a gap could be seen at all: an answer whose first byte came in the
    // same read as the request's last byte has no measurable turnaround. Left at 0, every event
    // shares one read, which is why most expected lines end in turnaround=hidden.
    qint64 firstRead = 0;
    qint64 lastRead = 0;
    qint64 startUs = 0;
    qint64 endUs = 0;
};

// The caller gives the end of the request, because a turnaround is counted from there; the start
// is simply set 1000 us earlier. With the defaults the start is -1000, which does no harm where
// times are not under test.
Heard request(const QByteArray &frame, qint64 read = 0, qint64 endUs = 0)
{
    return {Kind::Whole, Role::Request, frame, read, read, endUs - 1000, endUs};
}

// The mirror of request(): here the start is given, since the turnaround ends where the answer
// begins. A request ending at 10000 and an answer starting at 12500 make 2.5 ms.
Heard answer(const QByteArray &frame, qint64 read = 0, qint64 startUs = 0)
{
    return {Kind::Whole, Role::Answer, frame, read, read, startUs, startUs + 1000};
}

// No CRC is worked out: the kind alone makes the frame damaged, and only the length varies. The
// filler would read as address 3, yet the cases expect the exchange to stay with the address the
// request asked, so the bytes of a damaged frame must not be used to place it.
Heard damagedAnswer(int length)
{
    return {Kind::BadCrc, Role::Answer, QByteArray(length, char(0x03)), 0, 0, 0, 0};
}

// The role is there only to fill the field; the kind is what marks these bytes as belonging to no
// frame.
Heard noise(int n)
{
    return {Kind::Noise, Role::Request, QByteArray(n, char(0x00)), 0, 0, 0, 0};
}

// What a run leaves behind: one text per exchange in the order they closed, and the counts keyed
// by device address. Key 0 also takes noise heard before any request.
struct Logged
{
    QStringList lines;
    std::map<int, cli::AddressCounts> counts;
};

// Replays the events; the run ends at endUs, by default long after the last of them.
Logged replay(int model, const std::vector<Heard> &events, std::optional<qint64> endUs = {})
{
    // Declared before the log because the callback appends to it by reference, both during take()
    // and when finish() closes a request still open.
    Logged logged;
    cli::ExchangeLog log(model, [&](const cli::Exchange &e) {
        // Without the time, which is the reads' own.
        logged.lines << cli::exchangeLine(e).section(QLatin1Char(' '), 1);
    });
    // Events are laid end to end in the stream, so each offset is the sum of the lengths before
    // it: a request of 8 bytes puts the next event at 8.
    qint64 offset = 0;
    for (const Heard &h : events) {
        rtu::StreamEvent e;
        e.kind = h.kind;
        e.role = h.role;
        e.offset = offset;
        e.length = std::size_t(h.bytes.size());
        // Points into the caller's QByteArray without a copy. The events outlive the log, so the
        // pointer stays valid for the whole replay.
        e.bytes = reinterpret_cast<const quint8 *>(h.bytes.constData());
        cli::FrameTiming t;
        t.startUs = h.startUs;
        t.endUs = h.endUs;
        t.firstRead = h.firstRead;
        t.lastRead = h.lastRead;
        log.take(e, t);
        offset += h.bytes.size();
    }
    // An empty list has no last event, and back() on it would be undefined, so the run then counts
    // from 0.
    const qint64 lastUs = events.empty() ? 0 : events.back().endUs;
    // Ten answer waits past the last event is late enough for a request still open to be logged as
    // unanswered. Cases about the end of a run pass their own endUs. The counts are read only
    // after this call, since it can still change them.
    log.finish(endUs.value_or(lastUs + 10 * cli::ExchangeLog::AnswerWaitUs));
    logged.counts = log.counts();
    return logged;
}

// Values are written without their checksum, which is appended here: the three bytes 7F 30 26
// become a frame of five. Do not include CRC bytes in a list, or the frame grows by two.
QByteArray frame(std::initializer_list<quint8> values)
{
    return withReferenceCrc(bytes(values));
}

// Absolute 0x12345678 as ЗЕМРА-А sends it (low register first), relative -2, ref 77.
const QByteArray coordinatesA = frame(
    {0x05, 0x03, 0x0C, 0x56, 0x78, 0x12, 0x34, 0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x4D, 0x00, 0x00});
// The same bytes read by ЗЕМРА-Б, high register first.
const QByteArray readCoordinates = frame({0x05, 0x03, 0x00, 0x00, 0x00, 0x06});
// Function 01 for a single bit at 0; the matching answer carries it in the lowest bit of one data
// byte.
const QByteArray readRefMark = frame({0x05, 0x01, 0x00, 0x00, 0x00, 0x01});

} // namespace

// QFETCH and addColumn pass values through QVariant, which needs these types declared. The macro
// has to stand at global scope, outside the unnamed namespace, and before the first use of the
// types.
Q_DECLARE_METATYPE(Heard)
Q_DECLARE_METATYPE(std::vector<Heard>)
Q_DECLARE_METATYPE(cli::HeardSetting)

class TestMonitor : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test and finds its rows in the slot of the same name
    // with _data added, so the two names must be changed together.
    void exchanges_data();
    void exchanges();
    void countsPerAddress();
    void turnaround();
    void endOfRun_data();
    void endOfRun();
    void countHeard_data();
    void countHeard();
    void chooseSetting_data();
    void chooseSetting();
    void heardClearly_data();
    void heardClearly();
    void parityToldApart_data();
    void parityToldApart();
    void autoSettingsLikeliestFirst();
};

// Each row is a device model, the events heard and the exact lines expected. The model matters
// because the same bytes mean different things to the two devices.
void TestMonitor::exchanges_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<std::vector<Heard>>("events");
    QTest::addColumn<QStringList>("lines");

    // Low register first: 5678 then 1234 give 0x12345678, which is 305419896; FFFE then FFFF give
    // 0xFFFFFFFE, which is -2 when signed; 004D then 0000 give 77.
    QTest::newRow("coordinates, ЗЕМРА-А")
        << ModelA << std::vector<Heard>{request(readCoordinates), answer(coordinatesA)}
        << QStringList{"address=5 function=03 coordinates absolute=305419896 relative=-2 "
                       "ref=77 ok turnaround=hidden"};
    // High register first, the same answer becomes 0x56781234 = 1450709556, 0xFFFEFFFF = -65537
    // and 0x004D0000 = 5046272. Nothing in the frame shows the order, so a wrong model gives
    // plausible but wrong numbers.
    QTest::newRow("coordinates, ЗЕМРА-Б: the other register order")
        << ModelB << std::vector<Heard>{request(readCoordinates), answer(coordinatesA)}
        << QStringList{"address=5 function=03 coordinates absolute=1450709556 relative=-65537 "
                       "ref=5046272 ok turnaround=hidden"};
    QTest::newRow("reference mark captured")
        << ModelA
        << std::vector<Heard>{request(readRefMark), answer(frame({0x05, 0x01, 0x01, 0x01}))}
        << QStringList{"address=5 function=01 reference mark captured=yes ok turnaround=hidden"};
    // Four zero bytes written to two registers from 0 mean a reference search on this model. On
    // the other model a write to the same two registers is read as settings, as a later row shows.
    QTest::newRow("reference search")
        << ModelA
        << std::vector<Heard>{request(frame({0x05, 0x10, 0, 0, 0, 2, 4, 0, 0, 0, 0})),
                              answer(frame({0x05, 0x10, 0, 0, 0, 2}))}
        << QStringList{"address=5 function=10 reference search ok turnaround=hidden"};
    // The one register holds both values: high byte 02 is the speed code, read as 38400, and low
    // byte 09 the new address. The line still starts with address=5, the address the request was
    // sent to.
    QTest::newRow("settings write, ЗЕМРА-А: speed code 2, address 9")
        << ModelA
        << std::vector<Heard>{request(frame({0x05, 0x10, 0, 0, 0, 1, 2, 0x02, 0x09})),
                              answer(frame({0x05, 0x10, 0, 0, 0, 1}))}
        << QStringList{"address=5 function=10 settings address=9 baud=38400 ok "
                       "turnaround=hidden"};
    // Two registers here: 06 0C gives the speed code, read as 9600, and address 12; 00 18 gives 24
    // bits. The codes belong to the model, so they cannot be compared between the two rows.
    QTest::newRow("settings write, ЗЕМРА-Б: code 6, address 12, 24 bits")
        << ModelB
        << std::vector<Heard>{request(frame({0x05, 0x10, 0, 0, 0, 2, 4, 0x06, 0x0C, 0x00, 0x18})),
                              answer(frame({0x05, 0x10, 0, 0, 0, 2}))}
        << QStringList{"address=5 function=10 settings address=12 baud=9600 bits=24 ok "
                       "turnaround=hidden"};
    // Two ways for a request to go unanswered: the first is closed by the request after it, the
    // second by the end of the run.
    QTest::newRow("no answer: the next request comes")
        << ModelA << std::vector<Heard>{request(readCoordinates), request(readRefMark)}
        << QStringList{"address=5 function=03 coordinates no answer",
                       "address=5 function=01 reference mark no answer"};
    // 17 bytes is the length of a true answer to this request: address, function, byte count, 12
    // data bytes and 2 of CRC.
    QTest::newRow("bad CRC") << ModelA
                             << std::vector<Heard>{request(readCoordinates), damagedAnswer(17)}
                             << QStringList{
                                    "address=5 function=03 coordinates bad CRC turnaround=hidden"};
    // The answer's function is 0x83, the asked 0x03 with the top bit set. The line keeps the
    // function as asked and gives the code 4 from the next byte.
    QTest::newRow("exception")
        << ModelA << std::vector<Heard>{request(readCoordinates), answer(frame({0x05, 0x83, 0x04}))}
        << QStringList{"address=5 function=03 coordinates exception 4 turnaround=hidden"};
    // The wrong device's answer still closes the exchange, and it is logged under the address
    // asked, 5, with the one that answered named after it. Its register values are not shown.
    QTest::newRow("another address answers")
        << ModelA
        << std::vector<Heard>{request(readCoordinates),
                              answer(frame({0x06, 0x03, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))}
        << QStringList{"address=5 function=03 coordinates other address 6 turnaround=hidden"};
    // An answer does not say which registers it holds; that is known from the request. Without
    // one, the line gives only address and function, though the same bytes decode as coordinates
    // elsewhere.
    QTest::newRow("an answer before any request")
        << ModelA << std::vector<Heard>{answer(coordinatesA), request(readRefMark)}
        << QStringList{"address=5 function=03 unasked answer",
                       "address=5 function=01 reference mark no answer"};
    // A request to address 0 is logged at once as complete. If it were held open, the next request
    // would close it as no answer.
    QTest::newRow("a broadcast is answered by no one")
        << ModelA
        << std::vector<Heard>{request(frame({0x00, 0x06, 0x00, 0x01, 0x00, 0x02})),
                              request(readCoordinates), answer(coordinatesA)}
        << QStringList{"address=0 function=06 broadcast write single register 1 = 2 0x0002",
                       "address=5 function=03 coordinates absolute=305419896 relative=-2 "
                       "ref=77 ok turnaround=hidden"};
    // 0xAB is 0x2B with the top bit set. For a function the device itself does not use, the
    // general decoding follows the turnaround instead of a name such as coordinates.
    QTest::newRow("another master's function, in hex")
        << ModelA
        << std::vector<Heard>{request(frame({0x05, 0x2B, 0x0E, 0x01, 0x00})),
                              answer(frame({0x05, 0xAB, 0x01}))}
        << QStringList{"address=5 function=2B exception 1 turnaround=hidden read device "
                       "identification basic, from vendor name: exception 1 illegal function"};
    // Function and address match a coordinates read, but it starts at register 16 (0x0010) and
    // asks for one, so it must fall through to the general decoding.
    QTest::newRow("a read of other registers is not the coordinates")
        << ModelA
        << std::vector<Heard>{request(frame({0x05, 0x03, 0x00, 0x10, 0x00, 0x01})),
                              answer(frame({0x05, 0x03, 0x02, 0x00, 0x07}))}
        << QStringList{"address=5 function=03 ok turnaround=hidden read holding 16+1: 7 0x0007"};
    // Another device's long read: its values in rows under the line; one unanswered: what
    // it asked.
    QTest::newRow("another device's long read, and one unanswered")
        << ModelA
        << std::vector<Heard>{request(frame({0x09, 0x04, 0x00, 0x64, 0x00, 0x05})),
                              answer(frame({0x09, 0x04, 0x0A, 0, 1, 0, 2, 0, 3, 0, 4, 0xFF, 0xFF})),
                              request(frame({0x09, 0x05, 0x00, 0x11, 0xFF, 0x00}))}
        << QStringList{"address=9 function=04 ok turnaround=hidden read input 100+5\n"
                       "  100: 1 0x0001, 2 0x0002, 3 0x0003, 4 0x0004, 65535 0xFFFF",
                       "address=9 function=05 no answer write single coil 17 = on"};
    // A damaged answer is not read.
    QTest::newRow("a damaged answer is not decoded")
        << ModelA
        << std::vector<Heard>{request(frame({0x09, 0x03, 0x00, 0x00, 0x00, 0x01})),
                              damagedAnswer(7)}
        << QStringList{"address=9 function=03 bad CRC turnaround=hidden read holding 0+1"};
}

// The whole list is compared, so a line too many or in the wrong order fails as surely as a wrong
// text.
void TestMonitor::exchanges()
{
    QFETCH(int, model);
    QFETCH(std::vector<Heard>, events);
    QFETCH(QStringList, lines);
    QCOMPARE(replay(model, events).lines, lines);
}

// Six exchanges between two addresses. Noise is charged to the request open at the time: the
// single byte comes between a request to 5 and its answer. The second request to 5 is cut short by
// one to 7, which makes it the missing one.
void TestMonitor::countsPerAddress()
{
    const QByteArray toSeven = frame({0x07, 0x03, 0x00, 0x00, 0x00, 0x06});
    const QByteArray fromSeven = frame({0x07, 0x03, 0x0C, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0});
    const Logged logged =
        replay(ModelA, {noise(3), request(readCoordinates), noise(1), answer(coordinatesA),
                        request(toSeven), damagedAnswer(17), request(readRefMark), request(toSeven),
                        answer(fromSeven), request(readCoordinates),
                        answer(frame({0x05, 0x83, 0x04})), request(toSeven)});
    QCOMPARE(logged.lines.size(), 6);
    const cli::AddressCounts &five = logged.counts.at(5);
    QCOMPARE(five.requests, qint64(3));
    // An exception counts as an answer too: one set of coordinates and one exception make 2, and
    // the exception is counted again by itself. For each address here, answers, damaged answers
    // and missing ones add up to its requests.
    QCOMPARE(five.answers, qint64(2));
    QCOMPARE(five.exceptions, qint64(1));
    QCOMPARE(five.missing, qint64(1));
    QCOMPARE(five.skippedBytes, qint64(1));
    const cli::AddressCounts &seven = logged.counts.at(7);
    QCOMPARE(seven.requests, qint64(3));
    QCOMPARE(seven.answers, qint64(1));
    QCOMPARE(seven.badCrc, qint64(1));
    // The last request is still open when the run ends.
    QCOMPARE(seven.missing, qint64(1));
    // Noise before any request belongs to no address.
    QCOMPARE(logged.counts.at(0).skippedBytes, qint64(3));
    // Address 0 has an entry with no requests, created by the noise alone; at() would throw if it
    // were not there.
    QCOMPARE(logged.counts.at(0).requests, qint64(0));

    // Only the start is compared, as turnaround and poll rate come after the counts.
    const QString summary = cli::summaryLine(5, five);
    QVERIFY2(summary.startsWith(QLatin1String("address 5: 3 requests, 2 answers, 1 missing, 0 bad "
                                              "CRC, 1 exceptions, 0 other address, 1 skipped "
                                              "bytes")),
             qPrintable(summary));
}

void TestMonitor::turnaround()
{
    // The request ends at 10 ms in read 1; answers start in later reads 2.5, 4 and 1.5 ms
    // after; one comes in the request's own read, where the gap cannot be seen.
    const Logged logged =
        replay(ModelA, {request(readCoordinates, 1, 10000), answer(coordinatesA, 2, 12500),
                        request(readCoordinates, 3, 20000), answer(coordinatesA, 4, 24000),
                        request(readCoordinates, 5, 30000), answer(coordinatesA, 6, 31500),
                        request(readCoordinates, 7, 40000), answer(coordinatesA, 7, 40000)});
    QVERIFY2(logged.lines[0].endsWith(QLatin1String("turnaround=2.5ms")),
             qPrintable(logged.lines[0]));
    // The fourth answer arrived in read 7 together with its request. Both times are 40000, and the
    // gap must be shown as hidden, not as 0.0 ms.
    QVERIFY2(logged.lines[3].endsWith(QLatin1String("turnaround=hidden")),
             qPrintable(logged.lines[3]));
    const cli::AddressCounts &five = logged.counts.at(5);
    QCOMPARE(five.hiddenTurnarounds, qint64(1));
    // The three gaps seen, 2.5, 4.0 and 1.5 ms, sort to a median of 2.5; the hidden one is left
    // out and counted apart. The poll rate goes by intervals: four requests 10 ms apart span 30 ms
    // with three intervals, which makes 100 per second, where dividing four by 30 ms would give
    // 133.
    const QString summary = cli::summaryLine(5, five);
    QVERIFY2(summary.contains(QLatin1String("turnaround min 1.5 / median 2.5 / max 4.0 ms; 1 "
                                            "turnarounds hidden")),
             qPrintable(summary));
    // Requests every 10 ms: 100 polls/s.
    QVERIFY2(summary.endsWith(QLatin1String("; 100.0 polls/s")), qPrintable(summary));
}

void TestMonitor::endOfRun_data()
{
    QTest::addColumn<qint64>("afterRequestUs"); // when the run ends, after the last request
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("requests");

    const QString answered = QStringLiteral("address=5 function=03 coordinates absolute=305419896 "
                                            "relative=-2 ref=77 ok turnaround=hidden");
    constexpr qint64 wait = cli::ExchangeLog::AnswerWaitUs;
    // The limit is inclusive: a run ending exactly one wait after the request counts it as
    // missing, and one microsecond less drops it altogether.
    QTest::newRow("a master's wait has passed: no answer")
        << wait << QStringList{answered, "address=5 function=01 reference mark no answer"}
        << qint64(2);
    QTest::newRow("long after: no answer")
        << 60 * wait << QStringList{answered, "address=5 function=01 reference mark no answer"}
        << qint64(2);
    // Ctrl+C right after a request: its answer was not due yet, so it is no fault of the
    // device's, and no request of the run.
    QTest::newRow("cut off before its answer was due")
        << wait - 1 << QStringList{answered} << qint64(1);
    QTest::newRow("cut off at once") << qint64(0) << QStringList{answered} << qint64(1);
}

// One answered exchange, then a request ending at 20000 that nothing follows. Only the moment the
// run ends differs between rows.
void TestMonitor::endOfRun()
{
    QFETCH(qint64, afterRequestUs);
    QFETCH(QStringList, lines);
    QFETCH(qint64, requests);
    const Logged logged = replay(ModelA,
                                 {request(readCoordinates, 1, 10000),
                                  answer(coordinatesA, 1, 12000), request(readRefMark, 2, 20000)},
                                 20000 + afterRequestUs);
    QCOMPARE(logged.lines, lines);
    QCOMPARE(logged.counts.at(5).requests, requests);
    // The last request is either counted both as a request and as missing, or not at all: 2
    // requests go with 1 missing, 1 request with none.
    QCOMPARE(logged.counts.at(5).missing, requests - 1);
}

// The framings of the settings below, short.
constexpr Parity N = Parity::None;
constexpr Parity E = Parity::Even;
constexpr Parity O = Parity::Odd;
constexpr serial::StopBits S1 = serial::StopBits::One;
constexpr serial::StopBits S2 = serial::StopBits::Two;

void TestMonitor::countHeard_data()
{
    QTest::addColumn<Heard>("event");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("skippedBytes");
    QTest::addColumn<int>("badCrc");

    QTest::newRow("a request") << request(readCoordinates) << 1 << 0 << 0;
    QTest::newRow("an answer") << answer(coordinatesA) << 1 << 0 << 0;
    QTest::newRow("an exception answer") << answer(frame({0x05, 0x83, 0x02})) << 1 << 0 << 0;
    // Remains of a bus heard at a wrong speed hold such frames by chance, a CRC in 65536 at
    // each end tried.
    QTest::newRow("a frame only its CRC ends") << request(frame({0x7F, 0x30, 0x26})) << 0 << 5 << 0;
    // Damage counts once per frame, and its 17 bytes are not added to the skipped ones as well.
    QTest::newRow("a damaged answer") << damagedAnswer(17) << 0 << 0 << 1;
    QTest::newRow("noise") << noise(3) << 0 << 3 << 0;
}

void TestMonitor::countHeard()
{
    QFETCH(Heard, event);
    QFETCH(int, frames);
    QFETCH(int, skippedBytes);
    QFETCH(int, badCrc);

    rtu::StreamEvent e;
    e.kind = event.kind;
    e.role = event.role;
    e.length = std::size_t(event.bytes.size());
    e.bytes = reinterpret_cast<const quint8 *>(event.bytes.constData());
    // A fresh setting for each row, so the totals compared come from this one event.
    cli::HeardSetting heard;
    cli::countHeard(heard, e);
    QCOMPARE(heard.frames, qint64(frames));
    QCOMPARE(heard.skippedBytes, qint64(skippedBytes));
    QCOMPARE(heard.badCrc, qint64(badCrc));
}

void TestMonitor::chooseSetting_data()
{
    QTest::addColumn<QVector<cli::HeardSetting>>("heard");
    // An index into the row's own list, so putting in or moving a setting changes the number
    // expected.
    QTest::addColumn<int>("chosen"); // -1: none

    // baud, parity, stop bits, refused, frames, skipped bytes, bad CRC[, flagged characters]
    using H = cli::HeardSetting;
    QTest::newRow("silence") << QVector<H>{{9600, N, S2, false, 0, 0, 0},
                                           {19200, N, S2, false, 0, 0, 0}}
                             << -1;
    QTest::newRow("noise only at every speed")
        << QVector<H>{{9600, N, S2, false, 0, 300, 0}, {19200, N, S2, false, 0, 700, 2}} << -1;
    QTest::newRow("frames at one speed") << QVector<H>{{9600, N, S2, false, 0, 40, 0},
                                                       {19200, N, S2, false, 0, 120, 0},
                                                       {38400, N, S2, false, 38, 3, 0},
                                                       {57600, N, S2, false, 0, 900, 0}}
                                         << 2;
    QTest::newRow("refused settings are passed over")
        << QVector<H>{{38400, E, S1, true, 0, 0, 0}, {38400, N, S2, false, 20, 0, 0}} << 1;
    // Being intact is weighed before the number of frames: 10 frames without damage win over 30
    // with 12 skipped bytes and one bad CRC.
    QTest::newRow("intact beats more frames with damage: the wrong parity")
        << QVector<H>{{38400, N, S2, false, 10, 0, 0}, {38400, E, S1, false, 30, 12, 1}} << 0;
    // With no intact setting to prefer, the frame count decides: 30 against 10.
    QTest::newRow("damage only: more frames outweigh a little noise")
        << QVector<H>{{38400, N, S2, false, 10, 40, 2}, {38400, E, S1, false, 30, 12, 1}} << 1;
    // A port that does not check parity hears the bus intact at every parity, often with a
    // frame more at the later try: nothing tells, the factory framing is taken.
    QTest::newRow("intact at every parity: the factory framing")
        << QVector<H>{{38400, N, S2, false, 12, 0, 0},
                      {38400, E, S1, false, 16, 0, 0},
                      {38400, O, S1, false, 15, 0, 0},
                      {38400, N, S1, false, 17, 0, 0}}
        << 0;
    // At one speed, intact at both, no parity wins although even was tried first and heard 20
    // frames to 9.
    QTest::newRow("intact at even and at none, 1 stop bit: no parity")
        << QVector<H>{{38400, E, S1, false, 20, 0, 0}, {38400, N, S1, false, 9, 0, 0}} << 1;
    // No bad CRC and no skipped bytes at the first setting, but 140 flagged characters mean it was
    // not heard intact, so its preferred framing does not help it.
    QTest::newRow("flagged characters: the parity the port checked clean")
        << QVector<H>{{38400, N, S2, false, 6, 0, 0, 140}, {38400, E, S1, false, 20, 0, 0, 0}} << 1;
    // The preference for the factory framing holds only between settings of one speed. Across
    // speeds 20 frames beat 2, though the 2 were heard at that framing.
    QTest::newRow("intact at two speeds: the one with more frames")
        << QVector<H>{{9600, N, S2, false, 2, 0, 0}, {38400, E, S1, false, 20, 0, 0}} << 1;
    QTest::newRow("as many frames: less noise")
        << QVector<H>{{38400, N, S2, false, 30, 40, 2}, {38400, N, S1, false, 30, 5, 0}} << 1;
    QTest::newRow("a tie: the earlier try, the factory framing")
        << QVector<H>{{38400, N, S2, false, 30, 0, 0}, {38400, N, S1, false, 30, 0, 0}} << 0;
    // The result may be none even where frames were counted: one frame beside 300 skipped bytes is
    // too little, and so are two with 30 flagged characters.
    QTest::newRow("a lucky frame among the remains of many is no setting")
        << QVector<H>{{38400, N, S2, false, 1, 300, 2}, {38400, N, S1, false, 2, 0, 0, 30}} << -1;
    QTest::newRow("one lucky frame in noise against a clean speed")
        << QVector<H>{{9600, N, S2, false, 1, 800, 3}, {19200, N, S2, false, 18, 0, 0}} << 1;
}

void TestMonitor::chooseSetting()
{
    QFETCH(QVector<cli::HeardSetting>, heard);
    QFETCH(int, chosen);
    // The choice is optional; -1 stands for none in the table because no index can be negative.
    QCOMPARE(cli::chooseSetting(heard).value_or(-1), chosen);
}

void TestMonitor::heardClearly_data()
{
    QTest::addColumn<cli::HeardSetting>("heard");
    QTest::addColumn<bool>("clear");

    QTest::newRow("clean frames") << cli::HeardSetting{38400, N, S2, false, 20, 0, 0} << true;
    // A few skipped bytes are allowed, since listening may start in the middle of a frame: 11
    // beside 20 frames still count as clear, while 600 beside 5 further down do not.
    QTest::newRow("clean, begun inside a frame")
        << cli::HeardSetting{38400, N, S2, false, 20, 11, 0} << true;
    // Nothing is wrong with these two frames, there are just too few of them to be sure.
    QTest::newRow("two frames only") << cli::HeardSetting{38400, N, S2, false, 2, 0, 0} << false;
    QTest::newRow("a damaged frame among them")
        << cli::HeardSetting{38400, N, S2, false, 20, 0, 1} << false;
    QTest::newRow("frames in much noise")
        << cli::HeardSetting{38400, N, S2, false, 5, 600, 0} << false;
    QTest::newRow("characters flagged by the port")
        << cli::HeardSetting{38400, N, S2, false, 20, 0, 0, 3} << false;
    QTest::newRow("clean, the port counting")
        << cli::HeardSetting{38400, E, S1, false, 20, 0, 0, 0} << true;
}

void TestMonitor::heardClearly()
{
    QFETCH(cli::HeardSetting, heard);
    QFETCH(bool, clear);
    QCOMPARE(cli::heardClearly(heard), clear);
}

// Two things can tell the parity: the port counting flagged characters itself, or another parity
// at the chosen speed being heard damaged. The rows with false each take away both.
void TestMonitor::parityToldApart_data()
{
    QTest::addColumn<QVector<cli::HeardSetting>>("heard");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("toldApart");

    using H = cli::HeardSetting;
    // The last 0 is not the same as leaving the field out. Here it says the port checks characters
    // and found none bad, which is proof with a single setting; the next row has the same counts
    // without it and proves nothing.
    QTest::newRow("the port counted flagged characters")
        << QVector<H>{{38400, N, S2, false, 20, 0, 0, 0}} << 0 << true;
    // A refused setting was not listened to, so its zeros are not evidence against that parity.
    QTest::newRow("the other parities refused (a pseudo-terminal)")
        << QVector<H>{{38400, N, S2, false, 20, 0, 0},
                      {38400, E, S1, true, 0, 0, 0},
                      {38400, O, S1, true, 0, 0, 0}}
        << 0 << false;
    QTest::newRow("even heard damaged at the same speed")
        << QVector<H>{{38400, N, S2, false, 20, 0, 0}, {38400, E, S1, false, 0, 300, 2}} << 0
        << true;
    // The damaged setting may come before the chosen one in the list; the order of the tries does
    // not matter.
    QTest::newRow("none heard damaged, even chosen")
        << QVector<H>{{38400, N, S2, false, 1, 400, 3}, {38400, E, S1, false, 20, 0, 0}} << 1
        << true;
    QTest::newRow("even heard intact too")
        << QVector<H>{{38400, N, S2, false, 20, 0, 0}, {38400, E, S1, false, 18, 0, 0}} << 0
        << false;
    QTest::newRow("damage at another speed tells nothing of parity")
        << QVector<H>{{9600, E, S1, false, 0, 300, 0}, {38400, N, S2, false, 20, 0, 0}} << 1
        << false;
    // Both settings have no parity, so the damage at one stop bit says something about stop bits
    // only.
    QTest::newRow("the same parity with one stop bit tells nothing")
        << QVector<H>{{38400, N, S2, false, 20, 0, 0}, {38400, N, S1, false, 0, 300, 0}} << 0
        << false;
}

void TestMonitor::parityToldApart()
{
    QFETCH(QVector<cli::HeardSetting>, heard);
    QFETCH(int, chosen);
    QFETCH(bool, toldApart);
    QCOMPARE(cli::parityToldApart(heard, chosen), toldApart);
}

void TestMonitor::autoSettingsLikeliestFirst()
{
    // Every speed at the factory framing (none, 2 stop bits), slowest first, then each other
    // framing at every speed: any speed at the factory framing is tried within a second per
    // speed, and every setting of the device is tried once.
    const QVector<cli::HeardSetting> settings = cli::autoSettings();
    // Checked before the loop, which relies on the list being six blocks of SpeedTableSize
    // entries, one block per framing.
    QCOMPARE(settings.size(), SpeedTableSize * 6);
    QSet<QString> seen;
    for (int i = 0; i < settings.size(); ++i) {
        const cli::HeardSetting &s = settings[i];
        seen << QStringLiteral("%1 %2 %3")
                    .arg(s.baud)
                    .arg(cli::parityName(s.parity))
                    .arg(serial::stopBitCount(s.stopBits));
        const bool factory = s.parity == Parity::None && s.stopBits == serial::StopBits::Two;
        // Compared in both directions: the factory framing fills the first block and appears
        // nowhere after it.
        QCOMPARE(factory, i < SpeedTableSize);
        // The first entry of each block is left out, because there the speed falls back from the
        // fastest to the slowest.
        if (i % SpeedTableSize != 0)
            QVERIFY(settings[i - 1].baud < s.baud);
    }
    // A set drops duplicates, so equal sizes prove that no combination of speed, parity and stop
    // bits is tried twice.
    QCOMPARE(seen.size(), settings.size());
    for (const qint32 baud : {9600, 19200, 28800, 38400, 57600, 76800})
        QVERIFY(seen.contains(QStringLiteral("%1 odd 1").arg(baud)));
}

// No application object is created, so a test added here cannot count on an event loop. The moc
// include below is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_APPLESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
