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

// Copies pdu.size bytes out of the Pdu, so the QByteArray stays valid after a temporary such as
// pollRequestPdu() returns is gone.
QByteArray toBytes(const Pdu &pdu)
{
    return QByteArray(reinterpret_cast<const char *>(pdu.data()), int(pdu.size));
}

// Points into b's own storage without copying: the pointer holds as long as b lives and is not
// changed, so the tests pass it named arrays.
const quint8 *raw(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

// Fills what the code under test must not touch.
constexpr quint8 Canary = 0xA5;

} // namespace

// QtTest runs each name_data() slot first and then the slot of that name once per row. Expected
// CRCs are either written out as literals or come from the reference routine, so the CRC under
// test is not compared with itself.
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
    void echoLength_data();
    void echoLength();

    void framesOnTheLine_data();
    void framesOnTheLine();

private:
    // Kept out of the slots, as QtTest would otherwise run it as a test of its own.
    // buildFrame_data() and framesOnTheLine_data() both call it, so the same frames are checked in
    // memory and on the line.
    void documentedFrames();
};

void TestCrc::crc16_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<quint16>("crc");

    // The nine ASCII digits are the customary check input for CRC algorithms, and 0x4B37 is the
    // published result for CRC-16/MODBUS.
    QTest::newRow("check value") << QByteArray("123456789") << quint16(0x4B37);
    // No bytes leave the start value, as there is no final XOR.
    QTest::newRow("no bytes") << QByteArray() << quint16(0xFFFF);
    // CRCs of the documented example frames (low byte first on the line).
    QTest::newRow("address 1 alone") << bytes({0x01}) << quint16(0x807E);
    // The value 0xC8C5 is what ends readCoordinates in documentedFrames() as the bytes C5 C8.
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

// Literal entries, independent of the reference routine. Entry 128 is the reflected polynomial
// itself: seven shifts bring its one set bit down to bit 0, and the eighth shifts it out and XORs
// in 0xA001.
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
        // The result is the entry XORed with 0x00FF, the start value's upper byte shifted down.
        // For byte 0x00 that is entry 255, 0x4040, giving 0x40BF. A wrong entry therefore fails
        // for exactly one b.
        QCOMPARE(link_com::crc16(raw(one), 1), referenceCrc16(one));
    }
}

// The example frames of the device documentation, for address 1.
void TestCrc::documentedFrames()
{
    // The PDU has neither address nor CRC; the frame is address 0x01, the PDU, then the CRC low
    // byte first. Any change to the columns must suit both tests that fetch them.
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
    // With no PDU the frame is the address and its CRC, 0x807E sent as 7E 80. Building it is
    // allowed, although checkAnswer() refuses the same three bytes as too short.
    QTest::newRow("empty PDU") << QByteArray() << bytes({0x01, 0x7E, 0x80});

    // From here the PDUs come from the device code instead of literals, which ties its request
    // builders to the documented bytes.
    QTest::newRow("device: ReadCoordinates")
        << toBytes(pollRequestPdu(ReadCoordinates)) << readCoordinates;
    QTest::newRow("device: ReadRefMarkState")
        << toBytes(pollRequestPdu(ReadRefMarkState)) << readRefMark;
    QTest::newRow("device: StartRefSearch")
        << toBytes(pollRequestPdu(StartRefSearch)) << startRefSearch;
    // This model's settings take one register (count 0x0001, 2 data bytes). The next row's take
    // two (count 0x0002, 4 data bytes), the second being 0x0018 for 24 bits.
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
    // Past the returned size the buffer must still hold the canary, so a stray write behind the
    // CRC fails even when the frame itself is right.
    QVERIFY(std::all_of(buffer.begin() + size, buffer.end(), [](quint8 b) { return b == Canary; }));
}

void TestCrc::buildFrameLimit_data()
{
    QTest::addColumn<int>("pduLength");
    QTest::addColumn<int>("frameLength");

    // The frame adds three bytes to the PDU, one of address and two of CRC: 252 + 3 = 255 is the
    // longest allowed, and 253 would make 256. checkAnswer() draws the same limit for received
    // frames.
    QTest::newRow("252 bytes fill 255") << 252 << 255;
    QTest::newRow("253 bytes refused") << 253 << 0;
    QTest::newRow("256 bytes refused") << 256 << 0;
}

void TestCrc::buildFrameLimit()
{
    QFETCH(int, pduLength);
    QFETCH(int, frameLength);

    // The step of 7 is odd, so within 256 bytes no value repeats (3, 10, 17 and so on) and a
    // shifted or dropped byte shows in the comparison.
    QByteArray pdu(pduLength, '\0');
    for (int i = 0; i < pdu.size(); ++i)
        pdu[i] = char(i * 7 + 3);
    rtu::FrameBuffer buffer;
    buffer.fill(Canary);
    const std::size_t size = rtu::buildFrame(0x01, raw(pdu), std::size_t(pdu.size()), buffer);

    QCOMPARE(int(size), frameLength);
    // A refusal is a returned size of 0 with the buffer untouched, not a frame cut short.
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
    // Function 0x03 with its top bit set, then the exception code. With address and CRC that is 5
    // bytes, the shortest answer accepted.
    const QByteArray exception = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    // Sets n to the number of bytes received. The failed read needs n = -1 beside a filled buffer,
    // so its row is written out by hand.
    const auto add = [](const char *name, const QByteArray &received, quint8 address, int length,
                        const QByteArray &pdu) {
        QTest::newRow(name) << received << qint64(received.size()) << address << length << pdu;
    };

    // The length is that of the PDU alone: 8 received bytes less address and CRC leave 5.
    add("documented frame", readCoordinates, 1, 5, bytes({0x03, 0x00, 0x00, 0x00, 0x06}));
    add("5-byte exception answer", exception, 1, 2, bytes({0x83, 0x02}));
    add("4 bytes", exception.left(4), 1, 0, {});
    // The CRC is right here, so the length alone is the ground for refusal.
    add("valid 4-byte frame is too short", withReferenceCrc(bytes({0x01, 0x83})), 1, 0, {});
    add("valid 3-byte frame is too short", bytes({0x01, 0x7E, 0x80}), 1, 0, {});
    add("nothing read", {}, 1, 0, {});
    // The buffer holds a valid answer, so a check that ignored n and read the buffer anyway would
    // accept it.
    QTest::newRow("failed read") << exception << qint64(-1) << quint8(1) << 0 << QByteArray();
    // The next row passes the same bytes with address 2 expected and gets the PDU, which shows
    // that the address alone decides.
    add("another address", withReferenceCrc(bytes({0x02, 0x83, 0x02})), 1, 0, {});
    add("that address expected", withReferenceCrc(bytes({0x02, 0x83, 0x02})), 2, 2,
        bytes({0x83, 0x02}));
    add("CRC bytes swapped", bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC8, 0xC5}), 1, 0, {});
    add("PDU byte changed", bytes({0x01, 0x03, 0x00, 0x01, 0x00, 0x06, 0xC5, 0xC8}), 1, 0, {});

    // Address plus 252 PDU bytes; the CRC brings it to 255. Each PDU byte equals its index, so a
    // copy from the wrong offset shows.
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
    // For a refused answer the length is 0 and this compares two empty arrays; the canary check
    // below then covers the whole output.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(output.data()), length), pdu);
    // Nothing is copied past the PDU, and nothing at all for a refused answer.
    QVERIFY(
        std::all_of(output.begin() + length, output.end(), [](quint8 b) { return b == Canary; }));
}

// Unfinished means that waiting for more bytes may still give an answer. False covers both a
// complete answer and bytes that cannot become one: the tail taken with mid(9) starts with 0xFF,
// not with address 1.
void TestCrc::answerUnfinished_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<QByteArray>("sent"); // the frame last written, which may come back first
    QTest::addColumn<bool>("unfinished");

    const QByteArray request = QByteArray::fromHex("010300000006C5C8");
    // The byte count 0x0C makes the whole answer 3 + 12 + 2 = 17 bytes, so left(16) below lacks
    // just the last CRC byte.
    const QByteArray coordinates = withReferenceCrc(
        bytes({0x01, 0x03, 0x0C, 0, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78}));
    const QByteArray exception = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    const QByteArray none;

    QTest::newRow("nothing yet") << none << request << true;
    QTest::newRow("the address byte") << coordinates.left(1) << none << true;
    // The length of a read answer depends on its third byte, so two bytes cannot settle it.
    QTest::newRow("address and function, no byte count yet") << coordinates.left(2) << none << true;
    QTest::newRow("all but the last CRC byte") << coordinates.left(16) << none << true;
    QTest::newRow("whole answer") << coordinates << none << false;
    QTest::newRow("whole answer, more behind it") << coordinates + '\x01' << none << false;
    QTest::newRow("4 bytes of an exception answer") << exception.left(4) << none << true;
    QTest::newRow("5-byte exception answer") << exception << none << false;
    // A write answer has no byte count but a fixed length of 8, so the 6 bytes before the CRC are
    // still unfinished.
    QTest::newRow("write answer, all but its CRC")
        << withReferenceCrc(bytes({0x01, 0x10, 0, 0, 0, 1})).left(6) << none << true;
    QTest::newRow("write answer") << withReferenceCrc(bytes({0x01, 0x10, 0, 0, 0, 1})) << none
                                  << false;
    // Bytes that can never become an answer are judged at once, not after the limit.
    QTest::newRow("rest of an earlier answer") << coordinates.mid(9) << none << false;
    QTest::newRow("start of a frame of another address")
        << withReferenceCrc(bytes({0x02, 0x03, 0x0C})).left(3) << none << false;
    // A byte count of 0xFB is 251, and 3 + 251 + 2 = 256 is past the longest frame of 255, so
    // waiting is pointless after five bytes.
    QTest::newRow("byte count past any answer")
        << bytes({0x01, 0x03, 0xFB, 0x00, 0x01}) << none << false;
    QTest::newRow("256 bytes") << QByteArray(256, '\x01') << none << false;
    // A function whose answer length Modbus does not fix ends where its CRC checks.
    const QByteArray unknown = withReferenceCrc(bytes({0x01, 0x41, 0x07, 0x08}));
    QTest::newRow("unknown function, CRC not yet") << unknown.left(5) << none << true;
    QTest::newRow("unknown function, CRC checks") << unknown << none << false;

    // The adapter's echo of the request comes first and is no answer.
    QTest::newRow("beginning of the echo") << request.left(3) << request << true;
    // The echo repeats a request whose CRC is valid; taken for an answer, it would end the wait
    // before the device had replied.
    QTest::newRow("whole echo, nothing after") << request << request << true;
    QTest::newRow("echo, then part of the answer")
        << request + coordinates.left(5) << request << true;
    QTest::newRow("echo, then the whole answer") << request + coordinates << request << false;
    QTest::newRow("echo, then an exception answer") << request + exception << request << false;
    QTest::newRow("echo, then another address")
        << request + withReferenceCrc(bytes({0x02, 0x83, 0x02})) << request << false;
    // Without echo the answer shares the request's first two bytes and parts at the third.
    QTest::newRow("answer without echo, part") << coordinates.left(9) << request << true;
    QTest::newRow("answer without echo, whole") << coordinates << request << false;
}

void TestCrc::answerUnfinished()
{
    QFETCH(QByteArray, arrived);
    QFETCH(QByteArray, sent);
    QFETCH(bool, unfinished);

    QCOMPARE(rtu::answerUnfinished(raw(arrived), arrived.size(), 0x01, raw(sent),
                                   std::size_t(sent.size())),
             unfinished);
}

// The result is the full length of the sent frame or 0, with nothing in between: 7 of the
// request's 8 bytes count as no echo yet.
void TestCrc::echoLength_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("echo");

    const QByteArray request = QByteArray::fromHex("010300000006C5C8");
    const QByteArray answer = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    QTest::newRow("echo and answer") << request + answer << request << int(request.size());
    QTest::newRow("echo alone") << request << request << int(request.size());
    QTest::newRow("part of the echo") << request.left(7) << request << 0;
    QTest::newRow("no echo") << answer << request << 0;
    // The sixth byte is 07 instead of 06, so comparing lengths or the first bytes would not be
    // enough.
    QTest::newRow("one byte differs")
        << QByteArray::fromHex("010300000007C5C8") + answer << request << 0;
    QTest::newRow("nothing sent") << request + answer << QByteArray() << 0;
}

void TestCrc::echoLength()
{
    QFETCH(QByteArray, arrived);
    QFETCH(QByteArray, sent);
    QFETCH(int, echo);

    QCOMPARE(rtu::echoLength(raw(arrived), arrived.size(), raw(sent), std::size_t(sent.size())),
             std::size_t(echo));
}

void TestCrc::framesOnTheLine_data()
{
    documentedFrames();
}

void TestCrc::framesOnTheLine()
{
    QFETCH(QByteArray, pdu);
    QFETCH(QByteArray, frame);

    // Made anew for each row, so bytes left over from one frame cannot reach the next row's reads.
    LinkOnPseudoTerminal line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    QVERIFY(line.open(0x01));

    // The link gets the PDU alone; the address given to open() and the CRC must be added on the
    // way out.
    QVERIFY(line.link.sendPdu(raw(pdu), quint32(pdu.size())));
    QCOMPARE(line.peer.read(frame.size()), frame);
    // The first read asks for just the expected length, so surplus bytes would pass unseen without
    // this second read, which must come back empty.
    QCOMPARE(line.peer.read(1, 50), QByteArray());
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCrc)
#include "tst_crc.moc"
