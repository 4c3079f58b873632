// CRC-16/MODBUS and RTU framing: known values, the answer check, and the documented frames
// as they leave the link on a serial line.

#include "device/frames.h"
#include "link/crc16.h"
#include "link/link_com.h"
#include "link/rtu_frame.h"
#include "linkonport.h"
#include "referencecrc.h"

#include <QtTest>

#include <algorithm>

namespace {

QByteArray toBytes(const Pdu &pdu)
{
    return QByteArray(reinterpret_cast<const char *>(pdu.data()), int(pdu.size));
}

const quint8 *raw(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

// Fills what the code under test must not touch.
constexpr quint8 Canary = 0xA5;

} // namespace

class TestCrc : public QObject
{
    Q_OBJECT

private slots:
    void crc16_data();
    void crc16();
    void tableEntries_data();
    void tableEntries();
    void everyTableEntry();

    void buildFrame_data();
    void buildFrame();
    void buildFrameLimit_data();
    void buildFrameLimit();
    void checkAnswer_data();
    void checkAnswer();
    void answerUnfinished_data();
    void answerUnfinished();
    void frameGap_data();
    void frameGap();

    void framesOnTheLine_data();
    void framesOnTheLine();

private:
    void documentedFrames();
};

void TestCrc::crc16_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<quint16>("crc");

    QTest::newRow("check value") << QByteArray("123456789") << quint16(0x4B37);
    // No bytes leave the start value, as there is no final XOR.
    QTest::newRow("no bytes") << QByteArray() << quint16(0xFFFF);
    // CRCs of the documented example frames (low byte first on the line).
    QTest::newRow("address 1 alone") << bytes({0x01}) << quint16(0x807E);
    QTest::newRow("read holding registers")
        << bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06}) << quint16(0xC8C5);
    QTest::newRow("read coils") << bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x01}) << quint16(0xCAFD);
    QTest::newRow("write two registers")
        << bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00})
        << quint16(0xAFF3);
}

void TestCrc::crc16()
{
    QFETCH(QByteArray, input);
    QFETCH(quint16, crc);

    QCOMPARE(link_com::crc16(raw(input), quint16(input.size())), crc);
    // The tests build further answers with the bitwise reference; it must agree as well.
    QCOMPARE(referenceCrc16(input), crc);
}

void TestCrc::tableEntries_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<quint16>("entry");

    QTest::newRow("1") << 1 << quint16(0xC0C1);
    QTest::newRow("128") << 128 << quint16(0xA001);
    QTest::newRow("255") << 255 << quint16(0x4040);
}

void TestCrc::tableEntries()
{
    QFETCH(int, index);
    QFETCH(quint16, entry);

    QCOMPARE(crc16Table[std::size_t(index)], entry);
}

void TestCrc::everyTableEntry()
{
    // From the start value 0xFFFF, the single byte b looks up entry 0xFF ^ b: the 256 bytes
    // reach every entry once.
    for (int b = 0; b < 256; ++b) {
        const QByteArray one(1, char(b));
        QCOMPARE(link_com::crc16(raw(one), 1), referenceCrc16(one));
    }
}

// The example frames of the device documentation, for address 1.
void TestCrc::documentedFrames()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("frame");

    const QByteArray readCoordinates = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC5, 0xC8});
    const QByteArray readRefMark = bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFD, 0xCA});
    const QByteArray startRefSearch =
        bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0xF3, 0xAF});

    QTest::newRow("read holding registers")
        << bytes({0x03, 0x00, 0x00, 0x00, 0x06}) << readCoordinates;
    QTest::newRow("read coils") << bytes({0x01, 0x00, 0x00, 0x00, 0x01}) << readRefMark;
    QTest::newRow("write two registers")
        << bytes({0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00}) << startRefSearch;
    QTest::newRow("empty PDU") << QByteArray() << bytes({0x01, 0x7E, 0x80});

    QTest::newRow("device: ReadCoordinates")
        << toBytes(pollRequestPdu(ReadCoordinates)) << readCoordinates;
    QTest::newRow("device: ReadRefMarkState")
        << toBytes(pollRequestPdu(ReadRefMarkState)) << readRefMark;
    QTest::newRow("device: StartRefSearch")
        << toBytes(pollRequestPdu(StartRefSearch)) << startRefSearch;
    QTest::newRow("device: settings A, speed index 5, address 5")
        << toBytes(settingsPdu(ModelA, 5, 5, 16))
        << bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x06, 0x05, 0x65, 0xF3});
    QTest::newRow("device: settings B, speed index 0, address 2, 24 bits")
        << toBytes(settingsPdu(ModelB, 0, 2, 24))
        << bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x02, 0x00, 0x18, 0x52, 0x65});
}

void TestCrc::buildFrame_data()
{
    documentedFrames();
}

void TestCrc::buildFrame()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, frame);

    rtu::FrameBuffer buffer;
    buffer.fill(Canary);
    const std::size_t size = rtu::buildFrame(0x01, raw(pdu), std::size_t(pdu.size()), buffer);

    QCOMPARE(int(size), frame.size());
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), int(size)), frame);
    QVERIFY(std::all_of(buffer.begin() + size, buffer.end(), [](quint8 b) { return b == Canary; }));
}

void TestCrc::buildFrameLimit_data()
{
    QTest::addColumn<int>("pduLength");
    QTest::addColumn<int>("frameLength");

    QTest::newRow("252 bytes fill 255") << 252 << 255;
    QTest::newRow("253 bytes refused") << 253 << 0;
    QTest::newRow("256 bytes refused") << 256 << 0;
}

void TestCrc::buildFrameLimit()
{
    QFETCH(int, pduLength);
    QFETCH(int, frameLength);

    QByteArray pdu(pduLength, '\0');
    for (int i = 0; i < pdu.size(); ++i)
        pdu[i] = char(i * 7 + 3);
    rtu::FrameBuffer buffer;
    buffer.fill(Canary);
    const std::size_t size = rtu::buildFrame(0x01, raw(pdu), std::size_t(pdu.size()), buffer);

    QCOMPARE(int(size), frameLength);
    if (frameLength == 0) {
        QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](quint8 b) { return b == Canary; }));
        return;
    }
    const QByteArray expected = withReferenceCrc(QByteArray(1, '\x01') + pdu);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), int(size)), expected);
}

void TestCrc::checkAnswer_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<qint64>("n"); // what the read returned: received.size(), or -1
    QTest::addColumn<quint8>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("pdu");

    const QByteArray readCoordinates = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC5, 0xC8});
    const QByteArray exception = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    const auto add = [](const char *name, const QByteArray &received, quint8 address, int length,
                        const QByteArray &pdu) {
        QTest::newRow(name) << received << qint64(received.size()) << address << length << pdu;
    };

    add("documented frame", readCoordinates, 1, 5, bytes({0x03, 0x00, 0x00, 0x00, 0x06}));
    add("5-byte exception answer", exception, 1, 2, bytes({0x83, 0x02}));
    add("4 bytes", exception.left(4), 1, 0, {});
    add("valid 4-byte frame is too short", withReferenceCrc(bytes({0x01, 0x83})), 1, 0, {});
    add("valid 3-byte frame is too short", bytes({0x01, 0x7E, 0x80}), 1, 0, {});
    add("nothing read", {}, 1, 0, {});
    QTest::newRow("failed read") << exception << qint64(-1) << quint8(1) << 0 << QByteArray();
    add("another address", withReferenceCrc(bytes({0x02, 0x83, 0x02})), 1, 0, {});
    add("that address expected", withReferenceCrc(bytes({0x02, 0x83, 0x02})), 2, 2,
        bytes({0x83, 0x02}));
    add("CRC bytes swapped", bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC8, 0xC5}), 1, 0, {});
    add("PDU byte changed", bytes({0x01, 0x03, 0x00, 0x01, 0x00, 0x06, 0xC5, 0xC8}), 1, 0, {});

    QByteArray longest(253, '\0');
    longest[0] = char(0x01);
    for (int i = 1; i < longest.size(); ++i)
        longest[i] = char(i);
    add("255 bytes", withReferenceCrc(longest), 1, 252, longest.mid(1));
    // A read that fills the whole buffer is refused even though its CRC matches.
    add("256 bytes", withReferenceCrc(longest + '\x55'), 1, 0, {});
}

void TestCrc::checkAnswer()
{
    QFETCH(QByteArray, received);
    QFETCH(qint64, n);
    QFETCH(quint8, address);
    QFETCH(int, length);
    QFETCH(QByteArray, pdu);

    rtu::FrameBuffer input;
    input.fill(0);
    std::copy(received.cbegin(), received.cend(), input.begin());
    rtu::FrameBuffer output;
    output.fill(Canary);

    QCOMPARE(rtu::checkAnswer(input.data(), n, address, output.data()), length);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(output.data()), length), pdu);
    // Nothing is copied past the PDU, and nothing at all for a refused answer.
    QVERIFY(
        std::all_of(output.begin() + length, output.end(), [](quint8 b) { return b == Canary; }));
}

void TestCrc::answerUnfinished_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<bool>("unfinished");

    const QByteArray coordinates = withReferenceCrc(
        bytes({0x01, 0x03, 0x0C, 0, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78}));
    QTest::newRow("nothing yet") << QByteArray() << false;
    QTest::newRow("the address byte") << coordinates.left(1) << true;
    QTest::newRow("all but the last CRC byte") << coordinates.left(16) << true;
    QTest::newRow("whole answer") << coordinates << false;
    QTest::newRow("5-byte exception answer")
        << withReferenceCrc(bytes({0x01, 0x83, 0x02})) << false;
    // The rest of an earlier answer in front of the next one: read on, and both go together.
    QTest::newRow("rest of an earlier answer") << coordinates.mid(9) << true;
    // A whole frame, but from another device: no answer of ours has ended.
    QTest::newRow("whole frame of another address")
        << withReferenceCrc(bytes({0x02, 0x83, 0x02})) << true;
    // A full read is judged as it is.
    QTest::newRow("256 bytes") << QByteArray(256, '\x01') << false;
}

void TestCrc::answerUnfinished()
{
    QFETCH(QByteArray, arrived);
    QFETCH(bool, unfinished);

    QCOMPARE(rtu::answerUnfinished(raw(arrived), arrived.size(), 0x01), unfinished);
}

void TestCrc::frameGap_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("parity");
    QTest::addColumn<int>("stopHalfBits");
    QTest::addColumn<qint64>("micros");

    // 3.5 characters, each 1 start + 8 data + parity + stop bits, rounded up.
    QTest::newRow("9600 8N2: 38.5 bits") << 9600 << false << 4 << qint64(4011);
    QTest::newRow("9600 8N1: 35 bits") << 9600 << false << 2 << qint64(3646);
    QTest::newRow("9600 8E1: 38.5 bits") << 9600 << true << 2 << qint64(4011);
    QTest::newRow("9600 8N1.5: 36.75 bits") << 9600 << false << 3 << qint64(3829);
    QTest::newRow("1200 8E2: 42 bits") << 1200 << true << 4 << qint64(35000);
    QTest::newRow("19200 8N2: still 3.5 characters") << 19200 << false << 4 << qint64(2006);
    // Above 19200 the gap is fixed.
    QTest::newRow("28800 8N2") << 28800 << false << 4 << qint64(1750);
    QTest::newRow("115200 8N1") << 115200 << false << 2 << qint64(1750);
    QTest::newRow("rate unknown") << -1 << false << 4 << qint64(1750);
}

void TestCrc::frameGap()
{
    QFETCH(int, baud);
    QFETCH(bool, parity);
    QFETCH(int, stopHalfBits);
    QFETCH(qint64, micros);

    QCOMPARE(rtu::frameGapMicros(baud, rtu::characterHalfBits(parity, stopHalfBits)), micros);
}

void TestCrc::framesOnTheLine_data()
{
    documentedFrames();
}

void TestCrc::framesOnTheLine()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, frame);

    LinkOnPseudoTerminal line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    QVERIFY(line.open(0x01));

    QVERIFY(line.link.sendPdu(raw(pdu), quint32(pdu.size())));
    QCOMPARE(line.peer.read(frame.size()), frame);
    QCOMPARE(line.peer.read(1, 50), QByteArray());
}

QTEST_GUILESS_MAIN(TestCrc)
#include "tst_crc.moc"
