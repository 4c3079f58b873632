// Request PDUs, answer checks and decoding of the device's frames.

#include "device/frames.h"

#include <QtTest>

#include <algorithm>
#include <vector>

// QTest keeps row values as QVariant, so a type used in addColumn and QFETCH has to be declared as
// a metatype first.
Q_DECLARE_METATYPE(PollRequest)
Q_DECLARE_METATYPE(AnswerKind)

using Bytes = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Bytes)

namespace {

// Copies only the first pdu.size bytes: what lies behind them in the buffer is no part of the
// request. A size of 0 gives an empty vector, which is what the row for NoRequest compares with.
Bytes bytesOf(const Pdu &pdu)
{
    return Bytes(pdu.bytes.begin(), pdu.bytes.begin() + static_cast<std::ptrdiff_t>(pdu.size));
}

// The PDUs are compared as spaced hex text, so that a failed QCOMPARE prints the bytes of both
// sides.
QByteArray hex(const Bytes &b)
{
    // The length is passed along because PDUs are full of zero bytes; taken as a C string, the
    // text would end at the first of them.
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<int>(b.size()))
        .toHex(' ');
}

// A coordinates answer: function 3, byte count, then the 12 data bytes.
Bytes coordinatesAnswer(const Bytes &data, std::uint8_t byteCount = 12)
{
    // The size follows the data while the byte count is written as given, so a test can make the
    // two disagree.
    Bytes pdu(2 + data.size());
    pdu[0] = 0x03;
    pdu[1] = byteCount;
    std::copy(data.begin(), data.end(), pdu.begin() + 2);
    return pdu;
}

} // namespace

// Each test slot runs once for every row of its _data partner and fetches the columns by name. A
// column's name and type must therefore be the same in both, and the values of a row must follow
// the order of the addColumn calls.
class TestFrames : public QObject
{
    Q_OBJECT

private slots:
    void pollRequestPdus_data();
    void pollRequestPdus();
    void settingsPdus_data();
    void settingsPdus();
    void speedTable_data();
    void speedTable();
    void acceptance_data();
    void acceptance();
    void decoding_data();
    void decoding();
    void refMarkState_data();
    void refMarkState();
};

void TestFrames::pollRequestPdus_data()
{
    QTest::addColumn<PollRequest>("request");
    QTest::addColumn<Bytes>("expected");
    QTest::newRow("coordinates: function 3, 6 registers at 0")
        << ReadCoordinates << Bytes{0x03, 0x00, 0x00, 0x00, 0x06};
    QTest::newRow("reference-mark state: function 1, coil 0")
        << ReadRefMarkState << Bytes{0x01, 0x00, 0x00, 0x00, 0x01};
    QTest::newRow("reference-mark search: two zero registers")
        << StartRefSearch << Bytes{0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00};
    QTest::newRow("no request has no PDU") << NoRequest << Bytes{};
}

void TestFrames::pollRequestPdus()
{
    QFETCH(PollRequest, request);
    QFETCH(Bytes, expected);
    QCOMPARE(hex(bytesOf(pollRequestPdu(request))), hex(expected));
}

void TestFrames::settingsPdus_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("bits");
    QTest::addColumn<Bytes>("expected");
    // The register holds the speed code in its high byte and the address in its low byte: index 5
    // becomes code 06, address 5 becomes 05. The width of 24 appears nowhere.
    QTest::newRow("A: 9600 baud is code 6, one register")
        << ModelA << 5 << 5 << 24 << Bytes{0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x06, 0x05};
    QTest::newRow("A: bit width is not sent")
        << ModelA << 0 << 247 << 32 << Bytes{0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0xF7};
    // The same first register as the one-register form, then a second one with the bit width: 24
    // is 00 18. The register count and the byte count grow with it, to 2 and 4.
    QTest::newRow("B: two registers, bit width 24")
        << ModelB << 0 << 2 << 24
        << Bytes{0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x02, 0x00, 0x18};
    QTest::newRow("B: bit width 32 is 00 20")
        << ModelB << 4 << 17 << 32
        << Bytes{0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x04, 0x11, 0x00, 0x20};
    // Only ModelA gets the short form. Model 7 is neither refused nor taken for it.
    QTest::newRow("any other model index takes the two-register form")
        << 7 << 3 << 1 << 1 << Bytes{0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x03, 0x01, 0x00, 0x01};
}

void TestFrames::settingsPdus()
{
    QFETCH(int, model);
    QFETCH(int, speedIndex);
    QFETCH(int, address);
    QFETCH(int, bits);
    QFETCH(Bytes, expected);
    QCOMPARE(hex(bytesOf(settingsPdu(model, speedIndex, address, bits))), hex(expected));
}

void TestFrames::speedTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("baud"); // 0: no baud rate for this index

    QTest::newRow("19,2") << 0 << 0 << 19200;
    QTest::newRow("28,8") << 1 << 1 << 28800;
    QTest::newRow("38,4") << 2 << 2 << 38400;
    QTest::newRow("57,6") << 3 << 3 << 57600;
    QTest::newRow("76,8") << 4 << 4 << 76800;
    // Index and code agree up to 4; from index 5 on the code is one more than the index.
    QTest::newRow("9,6 skips code 5") << 5 << 6 << 9600;
    // An index beyond the speeds still gets a code by the same step, 6 giving 7, but no baud rate.
    // Whoever needs a valid speed has to look at speedBaud, not at the code.
    QTest::newRow("past the list") << 6 << 7 << 0;
    QTest::newRow("no selection") << -1 << 0xFF << 0;
}

void TestFrames::speedTable()
{
    QFETCH(int, index);
    QFETCH(int, code);
    QFETCH(int, baud);
    QCOMPARE(int(speedCode(index)), code);
    const auto rate = speedBaud(index);
    // A 0 in the table stands for an empty optional, so the rate is read only after this check.
    QCOMPARE(rate.has_value(), baud != 0);
    if (rate)
        QCOMPARE(*rate, baud);
}

void TestFrames::acceptance_data()
{
    QTest::addColumn<AnswerKind>("kind");
    QTest::addColumn<Bytes>("pdu");
    QTest::addColumn<bool>("accepted");

    const Bytes coords = coordinatesAnswer(Bytes(12, 0x11));
    QTest::newRow("coordinates") << AnswerKind::ReadCoordinates << coords << true;
    QTest::newRow("coordinates, byte count not compared")
        << AnswerKind::ReadCoordinates << coordinatesAnswer(Bytes(12, 0), 0x40) << true;
    // 13 bytes instead of 14: the function code is right, so the length alone refuses it.
    QTest::newRow("coordinates, one byte short")
        << AnswerKind::ReadCoordinates << Bytes(coords.begin(), coords.end() - 1) << false;
    // The length stays at 14, so that only the function code can be the reason for the refusal.
    Bytes wrongFunction = coords;
    wrongFunction[0] = 0x04;
    QTest::newRow("coordinates, wrong function")
        << AnswerKind::ReadCoordinates << wrongFunction << false;
    // A Modbus exception carries the function code with its top bit set, 0x03 becoming 0x83, so it
    // fails the comparison with the plain code.
    QTest::newRow("coordinates, exception 83 02")
        << AnswerKind::ReadCoordinates << Bytes{0x83, 0x02} << false;
    QTest::newRow("ref state") << AnswerKind::ReadRefMarkState << Bytes{0x01, 0x01, 0x01} << true;
    QTest::newRow("ref state, four bytes")
        << AnswerKind::ReadRefMarkState << Bytes{0x01, 0x01, 0x01, 0x00} << false;
    QTest::newRow("ref state, exception 81 02")
        << AnswerKind::ReadRefMarkState << Bytes{0x81, 0x02} << false;
    QTest::newRow("ref state, exception 83 02")
        << AnswerKind::ReadRefMarkState << Bytes{0x83, 0x02} << false;
    QTest::newRow("ref search echo")
        << AnswerKind::StartRefSearch << Bytes{0x10, 0x00, 0x00, 0x00, 0x02} << true;
    QTest::newRow("ref search, echo not compared")
        << AnswerKind::StartRefSearch << Bytes{0x10, 0xAA, 0xBB, 0xCC, 0xDD} << true;
    QTest::newRow("ref search, exception 90 02")
        << AnswerKind::StartRefSearch << Bytes{0x90, 0x02} << false;
    QTest::newRow("ref search, exception 83 02")
        << AnswerKind::StartRefSearch << Bytes{0x83, 0x02} << false;
    QTest::newRow("settings echo")
        << AnswerKind::SettingsWrite << Bytes{0x10, 0x00, 0x00, 0x00, 0x01} << true;
    // The settings answer is judged by its function code alone, unlike the other kinds, which also
    // need their exact length.
    QTest::newRow("settings, any length") << AnswerKind::SettingsWrite << Bytes{0x10, 0x00} << true;
    QTest::newRow("settings, exception 90 02")
        << AnswerKind::SettingsWrite << Bytes{0x90, 0x02} << false;
    QTest::newRow("settings, exception 83 02")
        << AnswerKind::SettingsWrite << Bytes{0x83, 0x02} << false;
    // With no bytes there is no function code to look at, and data() of an empty vector may be
    // null: the length has to be checked first.
    QTest::newRow("settings, empty") << AnswerKind::SettingsWrite << Bytes{} << false;
}

void TestFrames::acceptance()
{
    QFETCH(AnswerKind, kind);
    QFETCH(Bytes, pdu);
    QFETCH(bool, accepted);
    QCOMPARE(answerAccepted(kind, pdu.data(), pdu.size()), accepted);
}

void TestFrames::decoding_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<Bytes>("data");
    QTest::addColumn<qint32>("absolute");
    QTest::addColumn<qint32>("relative");
    QTest::addColumn<qint32>("lastRefMark");

    // Each value is two registers, each register high byte first; the models differ in
    // which register is the high half.
    const Bytes mixed{0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00};
    // The absolute value arrives as 12 34 | 56 78. Model A takes the second register as the high
    // half, giving 0x56781234; in the same way FF FE | FF FF becomes 0xFFFFFFFE, which is -2.
    QTest::newRow("A: low register first")
        << ModelA << mixed << qint32(0x56781234) << qint32(-2) << qint32(0x80000001);
    // The same bytes read straight through: FF FE FF FF is 0xFFFEFFFF, or -65537. No value of this
    // row equals its partner above, so swapped models cannot pass.
    QTest::newRow("B: high register first")
        << ModelB << mixed << qint32(0x12345678) << qint32(-65537) << qint32(0x00018000);
    // The ends of the signed 32-bit range and -1 show that the top bit is taken as the sign.
    QTest::newRow("B: extremes") << ModelB << Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00,
                                                    0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}
                                 << qint32(0x7FFFFFFF) << qint32(0x80000000) << qint32(-1);
}

void TestFrames::decoding()
{
    QFETCH(int, model);
    QFETCH(Bytes, data);
    QFETCH(qint32, absolute);
    QFETCH(qint32, relative);
    QFETCH(qint32, lastRefMark);

    // A byte count other than 12 does not stop the decoding.
    for (const std::uint8_t byteCount : {std::uint8_t(12), std::uint8_t(0)}) {
        const Bytes pdu = coordinatesAnswer(data, byteCount);
        // decodeCoordinates is given no length, so the caller must hand it a full 14-byte answer;
        // here coordinatesAnswer builds one from 12 data bytes.
        const Coordinates c = decodeCoordinates(model, pdu.data());
        QCOMPARE(c.absolute, absolute);
        QCOMPARE(c.relative, relative);
        QCOMPARE(c.lastRefMark, lastRefMark);
    }
}

void TestFrames::refMarkState_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("captured");
    QTest::newRow("0: not captured") << 0 << false;
    QTest::newRow("1: captured") << 1 << true;
    // The whole byte is compared with 1. Testing the lowest bit alone would take 3 and 0x81 for
    // captured.
    QTest::newRow("3: further bits set, not captured") << 3 << false;
    QTest::newRow("0x81: not captured") << 0x81 << false;
}

void TestFrames::refMarkState()
{
    QFETCH(int, status);
    QFETCH(bool, captured);
    // The status is the third byte, behind the function code and the byte count.
    const Bytes pdu{0x01, 0x01, static_cast<std::uint8_t>(status)};
    QCOMPARE(refMarkCaptured(pdu.data()), captured);
}

QTEST_APPLESS_MAIN(TestFrames)
#include "tst_frames.moc"
