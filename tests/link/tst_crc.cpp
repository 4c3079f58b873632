// CRC-16/MODBUS and RTU framing: known values, and the documented frames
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

// Copies exactly pdu.size bytes, so the result outlives a temporary Pdu and leaves out whatever
// the Pdu's storage holds past its size.
QByteArray toBytes(const Pdu &pdu)
{
    return QByteArray(reinterpret_cast<const char *>(pdu.data()), int(pdu.size));
}

// The pointer is borrowed: it holds only while b lives and is not modified.
const quint8 *raw(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

// Fills what the code under test must not touch.
constexpr quint8 Canary = 0xA5;

} // namespace

// Qt Test runs a slot once for each row its _data sibling adds. QFETCH looks columns up by name
// and type, so a renamed column needs the same name in the slot that fetches it.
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

    void framesOnTheLine_data();
    void framesOnTheLine();

private:
    // Kept out of the slots, so Qt Test does not run it as a test of its own; two _data slots call
    // it to share one set of rows.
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

// A few entries read straight from the table by index. Entry 128 shows the polynomial itself: 0x80
// shifts right seven times to 1, and the eighth shift drops that bit and XORs in 0xA001.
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
        // One step gives 0x00FF ^ entry, so a wrong entry fails for just one b. For b = 1 the
        // entry is 0xFE, 0x8081, and the CRC is 0x807E, as in the "address 1 alone" row.
        const QByteArray one(1, char(b));
        QCOMPARE(link_com::crc16(raw(one), 1), referenceCrc16(one));
    }
}

// The example frames of the device documentation, for address 1.
void TestCrc::documentedFrames()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<QByteArray>("frame");

    // The CRC bytes are written out, low byte first (0xC8C5 ends the frame as C5 C8), so these
    // rows rest on neither CRC routine.
    const QByteArray readCoordinates = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC5, 0xC8});
    const QByteArray readRefMark = bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFD, 0xCA});
    const QByteArray startRefSearch =
        bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0xF3, 0xAF});

    QTest::newRow("read holding registers")
        << bytes({0x03, 0x00, 0x00, 0x00, 0x06}) << readCoordinates;
    QTest::newRow("read coils") << bytes({0x01, 0x00, 0x00, 0x00, 0x01}) << readRefMark;
    QTest::newRow("write two registers")
        << bytes({0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00}) << startRefSearch;
    // With no PDU the frame is still address and CRC: three bytes, 0x807E sent as 7E 80.
    QTest::newRow("empty PDU") << QByteArray() << bytes({0x01, 0x7E, 0x80});

    // The same expected frames as above, now with the PDU built by the device code, which ties
    // that code to the documented bytes.
    QTest::newRow("device: ReadCoordinates")
        << toBytes(pollRequestPdu(ReadCoordinates)) << readCoordinates;
    QTest::newRow("device: ReadRefMarkState")
        << toBytes(pollRequestPdu(ReadRefMarkState)) << readRefMark;
    QTest::newRow("device: StartRefSearch")
        << toBytes(pollRequestPdu(StartRefSearch)) << startRefSearch;
    // One register: speed index 5 goes out as 0x06 in the high byte, the address in the low byte.
    // The last argument, 16, does not appear in model A's frame.
    QTest::newRow("device: settings A, speed index 5, address 5")
        << toBytes(settingsPdu(ModelA, 5, 5, 16))
        << bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x06, 0x05, 0x65, 0xF3});
    // Model B takes two registers: speed and address in the first, the 24 bits (0x18) in the
    // second.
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
    // The buffer was filled with Canary before the call, so a write past the returned size shows
    // here.
    QVERIFY(std::all_of(buffer.begin() + size, buffer.end(), [](quint8 b) { return b == Canary; }));
}

// Address and CRC add three bytes: 252 + 3 = 255 is the longest frame built, and 253 would make
// 256. A refusal returns 0.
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

    // Steps of 7 modulo 256 do not repeat within 256 bytes, so a byte dropped, doubled or moved in
    // the frame changes the comparison.
    QByteArray pdu(pduLength, '\0');
    for (int i = 0; i < pdu.size(); ++i)
        pdu[i] = char(i * 7 + 3);
    rtu::FrameBuffer buffer;
    buffer.fill(Canary);
    const std::size_t size = rtu::buildFrame(0x01, raw(pdu), std::size_t(pdu.size()), buffer);

    QCOMPARE(int(size), frameLength);
    if (frameLength == 0) {
        // A refused PDU must leave the buffer untouched, not half filled.
        QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](quint8 b) { return b == Canary; }));
        return;
    }
    const QByteArray expected = withReferenceCrc(QByteArray(1, '\x01') + pdu);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer.data()), int(size)), expected);
}

void TestCrc::framesOnTheLine_data()
{
    documentedFrames();
}

// The same rows through the whole send path: the link gets its address on opening, frames the bare
// PDU itself, and the other end of the pseudo terminal reads what was sent.
void TestCrc::framesOnTheLine()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, frame);

    LinkOnPseudoTerminal line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    QVERIFY(line.open(0x01));

    QVERIFY(line.link.sendPdu(raw(pdu), quint32(pdu.size())));
    QCOMPARE(line.peer.read(frame.size()), frame);
    // The read above stops at the expected length, so only a further read can show surplus bytes
    // behind the frame.
    QCOMPARE(line.peer.read(1, 50), QByteArray());
}

QTEST_GUILESS_MAIN(TestCrc)
#include "tst_crc.moc"
