// The simulated USB adapter, the one model of zemra-sim's --adapter-latency and of the speed
// line's ends: which bytes it hands over together, and when. The window's receive is tested
// against exactly these chunks.

#include "sim/line_timing.h"
#include "sim/speedline/usb_adapter.h"

#include <QtTest>

#include <chrono>

using namespace std::chrono;

namespace {

// "at:count at:count ...", times in microseconds: the deliveries' shape.
QString shape(const std::vector<zsim::Delivery> &deliveries)
{
    QStringList parts;
    for (const zsim::Delivery &d : deliveries)
        parts << QStringLiteral("%1:%2")
                     .arg(duration_cast<microseconds>(d.at).count())
                     .arg(d.bytes.size());
    return parts.join(' ');
}

// count bytes back to back from `from`, as the line paces them at 9600 baud 8N2 (1146 us
// each, rounded up to the nanosecond).
std::vector<zsim::TimedByte> onTheLine(int count, nanoseconds from = {})
{
    std::vector<zsim::TimedByte> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back({from + zsim::lineTime(std::size_t(i) + 1, 9600, 'N', 2), quint8(i)});
    return bytes;
}

// count bytes `stepUs` apart from `fromUs` on, as arrival times in microseconds.
QVector<qint64> burst(int count, qint64 stepUs, qint64 fromUs = 0)
{
    QVector<qint64> times;
    for (int i = 1; i <= count; ++i)
        times << fromUs + stepUs * i;
    return times;
}

// What a relay such as the speed line's gets, woken when bytes arrive (those of one moment
// read together) and at every moment nextDue() names: each hand-over stamped with the wake
// that took it, so that one taken early or late shows in the shape.
std::vector<zsim::Delivery> relayed(const std::vector<zsim::TimedByte> &bytes, nanoseconds latency)
{
    zsim::UsbAdapter adapter(latency);
    std::vector<zsim::Delivery> taken;
    const auto wake = [&](nanoseconds now) {
        for (zsim::Delivery &d : adapter.takeDue(now))
            taken.push_back({now, std::move(d.bytes)});
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const nanoseconds at = bytes[i].at;
        while (adapter.nextDue() < at)
            wake(adapter.nextDue());
        adapter.receive(at, bytes[i].byte);
        if (i + 1 == bytes.size() || bytes[i + 1].at != at)
            wake(at);
    }
    while (adapter.nextDue() != zsim::UsbAdapter::Duration::max())
        wake(adapter.nextDue());
    return taken;
}

} // namespace

class TestSimAdapter : public QObject
{
    Q_OBJECT

private slots:
    void deliveries_data();
    void deliveries();
    void bytesKeepTheirOrder();
};

void TestSimAdapter::deliveries_data()
{
    QTest::addColumn<QVector<qint64>>("arrivalsUs");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<QString>("expected");

    QVector<qint64> answer; // 17 bytes at 9600 8N2, from 30 ms on
    for (const zsim::TimedByte &b : onTheLine(17, 30ms))
        answer << duration_cast<microseconds>(b.at).count();

    QTest::newRow("latency 0: each byte as it arrives")
        << QVector<qint64>{1000, 2000, 2500} << 0 << "1000:1 2000:1 2500:1";
    QTest::newRow("latency 0: the bytes of one moment together")
        << QVector<qint64>{1000, 1000, 1000, 2000} << 0 << "1000:3 2000:1";
    QTest::newRow("latency 0: a burst longer than a packet at once")
        << QVector<qint64>(70, 500) << 0 << "500:70";

    // The timer runs from the start, not from the first byte held.
    QTest::newRow("burst shorter than a packet: at the next firing")
        << burst(10, 10) << 16 << "16000:10";
    QTest::newRow("burst late in a period: at the next firing, not a latency later")
        << burst(10, 10, 15000) << 16 << "16000:10";
    QTest::newRow("burst of exactly one packet: at once") << burst(62, 10) << 16 << "620:62";
    QTest::newRow("burst of more than a packet: a packet at once, the rest at the firing")
        << burst(70, 10) << 16 << "620:62 16000:8";
    QTest::newRow("burst of more than two packets")
        << burst(130, 10) << 16 << "620:62 1240:62 16000:6";
    QTest::newRow("a byte after a full packet waits for the firing")
        << (burst(62, 10) << 5000) << 16 << "620:62 16000:1";

    QTest::newRow("bytes across a firing: split at it")
        << QVector<qint64>{15000, 15900, 16100, 17000} << 16 << "16000:2 32000:2";
    QTest::newRow("a byte right at a firing goes with it")
        << QVector<qint64>{16000, 16001} << 16 << "16000:1 32000:1";
    QTest::newRow("a pause skips firings")
        << QVector<qint64>{1000, 40000} << 16 << "16000:1 48000:1";
    // 31.146 .. 49.482 ms: firings at 32, 48 and 64 ms.
    QTest::newRow("answer over three firings of 16 ms")
        << answer << 16 << "32000:1 48000:14 64000:2";
    QTest::newRow("1 ms latency") << QVector<qint64>{1500, 1700, 2100} << 1 << "2000:2 3000:1";
}

// The whole schedule at once, as the simulator plans an answer, and byte by byte, as the
// speed line's relay meets it: the same hand-overs at the same moments.
void TestSimAdapter::deliveries()
{
    QFETCH(QVector<qint64>, arrivalsUs);
    QFETCH(int, latencyMs);
    QFETCH(QString, expected);

    std::vector<zsim::TimedByte> bytes;
    for (const qint64 us : arrivalsUs)
        bytes.push_back({microseconds(us), quint8(bytes.size())});
    QCOMPARE(shape(zsim::adapterDeliveries(bytes, milliseconds(latencyMs))), expected);
    QCOMPARE(shape(relayed(bytes, milliseconds(latencyMs))), expected);
}

// Whatever the chunks, the host gets the same bytes in the line's order.
void TestSimAdapter::bytesKeepTheirOrder()
{
    const std::vector<zsim::TimedByte> line = onTheLine(200);
    for (const auto &deliveries :
         {zsim::adapterDeliveries(line, 16ms), relayed(line, 16ms), relayed(line, 0ms)}) {
        std::vector<quint8> handedOver;
        for (const zsim::Delivery &d : deliveries)
            handedOver.insert(handedOver.end(), d.bytes.begin(), d.bytes.end());
        QCOMPARE(int(handedOver.size()), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(handedOver[std::size_t(i)], quint8(i));
    }
}

QTEST_APPLESS_MAIN(TestSimAdapter)
#include "tst_sim_adapter.moc"
