// The simulated USB adapter at the master's end: which bytes it hands over together, and
// when. The window's receive is tested against exactly these chunks.

#include "line_timing.h"
#include "usb_adapter.h"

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

    QTest::newRow("no adapter: each byte as it arrives")
        << QVector<qint64>{1000, 2000, 2500} << 0 << "1000:1 2000:1 2500:1";
    // 31.146 .. 49.482 ms: firings at 32, 48 and 64 ms.
    QTest::newRow("answer over three firings of 16 ms")
        << answer << 16 << "32000:1 48000:14 64000:2";
    QTest::newRow("1 ms latency") << QVector<qint64>{1500, 1700, 2100} << 1 << "2000:2 3000:1";
    QTest::newRow("a byte right at a firing goes with it")
        << QVector<qint64>{16000, 16001} << 16 << "16000:1 32000:1";
    QTest::newRow("a pause skips firings")
        << QVector<qint64>{1000, 40000} << 16 << "16000:1 48000:1";
    QVector<qint64> fast; // 70 bytes 10 us apart: a full packet goes at once
    for (int i = 1; i <= 70; ++i)
        fast << 10 * i;
    QTest::newRow("a full packet does not wait") << fast << 16 << "620:62 16000:8";
}

void TestSimAdapter::deliveries()
{
    QFETCH(QVector<qint64>, arrivalsUs);
    QFETCH(int, latencyMs);
    QFETCH(QString, expected);

    std::vector<zsim::TimedByte> bytes;
    for (const qint64 us : arrivalsUs)
        bytes.push_back({microseconds(us), quint8(bytes.size())});
    QCOMPARE(shape(zsim::adapterDeliveries(bytes, milliseconds(latencyMs))), expected);
}

// Whatever the chunks, the host gets the same bytes in the line's order.
void TestSimAdapter::bytesKeepTheirOrder()
{
    const std::vector<zsim::TimedByte> line = onTheLine(200);
    std::vector<quint8> handedOver;
    for (const zsim::Delivery &d : zsim::adapterDeliveries(line, 16ms))
        handedOver.insert(handedOver.end(), d.bytes.begin(), d.bytes.end());
    QCOMPARE(int(handedOver.size()), 200);
    for (int i = 0; i < 200; ++i)
        QCOMPARE(handedOver[std::size_t(i)], quint8(i));
}

QTEST_APPLESS_MAIN(TestSimAdapter)
#include "tst_sim_adapter.moc"
