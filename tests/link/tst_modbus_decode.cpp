// The function table's decoder in words: each public function's request and answer, the
// exceptions, the malformed PDUs and a function the table lacks. The PDUs are typed from
// the protocol's own examples; tst_modbus_peer holds the decoder against libmodbus's.

#include "link/modbus_decode.h"
#include "link/modbus_text.h"

#include <QtTest>

namespace {

// Checks the decoder's wording by feeding it hand-typed PDUs and comparing the text it returns
// with an exact expected string. pdu() turns typed numbers into bytes, textOf() passes a request
// and its answer through rtu::exchangeText and rtu::joinedText, and the test slots compare the
// result. Short exchanges are rows of one data table read by a single slot. Long answers, which
// break into rows, and string quoting have slots of their own. Nothing is kept between tests, so
// their order does not matter.
QByteArray pdu(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

// The pointer borrows the array's buffer, so the array must outlive its use and stay unmodified.
// The return type is deduced, so this definition has to stay above its callers.
const auto *bytesOf(const QByteArray &b)
{
    return reinterpret_cast<const std::uint8_t *>(b.constData());
}

// The text of an exchange; a null answer: none came.
QString textOf(const QByteArray &request, const QByteArray &answer)
{
    // Null and empty are different here: only a null array becomes nullptr, the sign for no
    // answer, while an empty but non-null one would be passed as an answer of zero bytes.
    const rtu::ExchangeText text =
        rtu::exchangeText(bytesOf(request), std::size_t(request.size()),
                          answer.isNull() ? nullptr : bytesOf(answer), std::size_t(answer.size()));
    return QString::fromStdString(rtu::joinedText(text));
}

// A read of count registers from first, answered with first + i in each.
QByteArray readAnswer(int count, int first)
{
    // The byte count is a single byte, so count can be at most 127. The 125 registers used below
    // give 250, or 0xFA. Each value then goes high byte first: 224 becomes 00 E0.
    QByteArray b = pdu({0x03, 2 * count});
    for (int i = 0; i < count; ++i)
        b += pdu({(first + i) >> 8, (first + i) & 0xFF});
    return b;
}

} // namespace

// Qt Test calls the private slots by name. It pairs exchange with exchange_data through the _data
// suffix and runs exchange once for each row added there, so the two must be renamed together.
class TestModbusDecode : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void longAnswersGoToRows();
    void identificationStringsQuoted();
};

// Each row streams request, answer and expected text in the order of the columns. Row names appear
// in failure reports and can select a single row on the command line.
void TestModbusDecode::exchange_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    // Default construction makes this array null, not merely empty, which is what textOf tests
    // for.
    const QByteArray none;

    // The reads, answered.
    QTest::newRow("read coils") << pdu({0x01, 0x00, 0x13, 0x00, 0x13})
                                << pdu({0x01, 0x03, 0xCD, 0x6B, 0x05})
                                << "read coils 19+19: 10110011 11010110 101";
    QTest::newRow("read discrete inputs")
        << pdu({0x02, 0x00, 0xC4, 0x00, 0x16}) << pdu({0x02, 0x03, 0xAC, 0xDB, 0x35})
        << "read discrete inputs 196+22: 00110101 11011011 101011";
    QTest::newRow("read holding") << pdu({0x03, 0x00, 0x6B, 0x00, 0x03})
                                  << pdu({0x03, 0x06, 0x02, 0x2B, 0x00, 0x00, 0x00, 0x64})
                                  << "read holding 107+3: 555 0x022B, 0 0x0000, 100 0x0064";
    QTest::newRow("read input") << pdu({0x04, 0x00, 0x08, 0x00, 0x01})
                                << pdu({0x04, 0x02, 0x00, 0x0A}) << "read input 8+1: 10 0x000A";
    // Without an answer the text ends after the request, with no colon.
    QTest::newRow("read holding, no answer")
        << pdu({0x03, 0x00, 0x64, 0x00, 0x04}) << none << "read holding 100+4";
    // The writes: the echo or the confirmation adds nothing, unless it differs.
    QTest::newRow("write single coil")
        << pdu({0x05, 0x00, 0xAC, 0xFF, 0x00}) << pdu({0x05, 0x00, 0xAC, 0xFF, 0x00})
        << "write single coil 172 = on";
    QTest::newRow("write single coil off")
        << pdu({0x05, 0x00, 0x11, 0x00, 0x00}) << none << "write single coil 17 = off";
    // The odd value does not make the request malformed: it is shown in hex and the exception is
    // still decoded. An exception answer carries the request's function with the top bit set, here
    // 0x05 + 0x80 = 0x85.
    QTest::newRow("write single coil, a value neither on nor off")
        << pdu({0x05, 0x00, 0x11, 0x12, 0x34}) << pdu({0x85, 0x03})
        << "write single coil 17 = 0x1234 (neither on nor off): exception 3 illegal data value";
    QTest::newRow("write single register")
        << pdu({0x06, 0x00, 0x01, 0x00, 0x03}) << pdu({0x06, 0x00, 0x01, 0x00, 0x03})
        << "write single register 1 = 3 0x0003";
    // The bytes listed after a malformed PDU start behind the function code, so 0x06 is missing
    // from them.
    QTest::newRow("write single register, another echo")
        << pdu({0x06, 0x00, 0x01, 0x00, 0x03}) << pdu({0x06, 0x00, 0x01, 0x00, 0x04})
        << "write single register 1 = 3 0x0003: malformed answer (the answer does not echo the "
           "request): 00 01 00 04";
    // Ten coils take two data bytes. 0xCD gives the first eight and 0x01 the last two, printed as
    // 10.
    QTest::newRow("write coils") << pdu({0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01})
                                 << pdu({0x0F, 0x00, 0x13, 0x00, 0x0A})
                                 << "write coils 19+10: 10110011 10";
    QTest::newRow("write registers")
        << pdu({0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02})
        << pdu({0x10, 0x00, 0x01, 0x00, 0x02}) << "write registers 1+2: 10 0x000A, 258 0x0102";
    QTest::newRow("write registers, confirmed for fewer")
        << pdu({0x10, 0x00, 0x01, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02})
        << pdu({0x10, 0x00, 0x01, 0x00, 0x01})
        << "write registers 1+2: 10 0x000A, 258 0x0102: malformed answer (the answer does not "
           "echo the request): 00 01 00 01";
    QTest::newRow("mask write register") << pdu({0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25})
                                         << pdu({0x16, 0x00, 0x04, 0x00, 0xF2, 0x00, 0x25})
                                         << "mask write register 4: and 0x00F2 or 0x0025";
    // On the wire the read range (3, 6) comes before the write range (14, 3), but the text names
    // the write first. The answer's byte count 0x0C is 12 bytes, for six registers.
    QTest::newRow("read/write registers")
        << pdu({0x17, 0x00, 0x03, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x03, 0x06, 0x00, 0xFF, 0x00, 0xFF,
                0x00, 0xFF})
        << pdu({0x17, 0x0C, 0x00, 0xFE, 0x0A, 0xCD, 0x00, 0x01, 0x00, 0x03, 0x00, 0x0D, 0x00, 0xFF})
        << "read/write registers write 14+3: 255 0x00FF, 255 0x00FF, 255 0x00FF; read 3+6\n"
           "  read 3: 254 0x00FE, 2765 0x0ACD, 1 0x0001, 3 0x0003, 13 0x000D, 255 0x00FF";
    // The serial line's own functions.
    QTest::newRow("read exception status")
        << pdu({0x07}) << pdu({0x07, 0x6D}) << "read exception status: 0x6D";
    QTest::newRow("diagnostics, query data")
        << pdu({0x08, 0x00, 0x00, 0xA5, 0x37}) << pdu({0x08, 0x00, 0x00, 0xA5, 0x37})
        << "diagnostics return query data, data 0xA537: 42295 0xA537";
    QTest::newRow("diagnostics, a count")
        << pdu({0x08, 0x00, 0x0B, 0x00, 0x00}) << pdu({0x08, 0x00, 0x0B, 0x01, 0x08})
        << "diagnostics return bus message count, data 0x0000: 264 0x0108";
    // Only the sub-function has to match, 0x0B against 0x0C here. The data field may differ, as
    // the row above shows, where 0x0000 is answered by a count of 264.
    QTest::newRow("diagnostics, another sub-function's answer")
        << pdu({0x08, 0x00, 0x0B, 0x00, 0x00}) << pdu({0x08, 0x00, 0x0C, 0x01, 0x08})
        << "diagnostics return bus message count, data 0x0000: malformed answer (the answer "
           "does not echo the request): 00 0C 01 08";
    QTest::newRow("diagnostics, a sub-function without a name")
        << pdu({0x08, 0x00, 0x15, 0x00, 0x03}) << none
        << "diagnostics sub-function 21, data 0x0003";
    QTest::newRow("get comm event counter") << pdu({0x0B}) << pdu({0x0B, 0xFF, 0xFF, 0x01, 0x08})
                                            << "get comm event counter: busy, 264 events";
    // The byte count 8 covers status, event count and message count at two bytes each, which
    // leaves two event bytes: 20 00.
    QTest::newRow("get comm event log")
        << pdu({0x0C}) << pdu({0x0C, 0x08, 0x00, 0x00, 0x01, 0x08, 0x01, 0x21, 0x20, 0x00})
        << "get comm event log: ready, 264 events, 289 messages; events: 20 00";
    QTest::newRow("report server id") << pdu({0x11}) << pdu({0x11, 0x04, 0x0B, 0xFF, 'L', 'M'})
                                      << R"(report server id: 4 bytes "\x0B\xFFLM")";
    // This answer has a two-byte byte count, and it includes the two bytes of the value count: 6 =
    // 2 + 2 * 2.
    QTest::newRow("read FIFO queue")
        << pdu({0x18, 0x04, 0xDE}) << pdu({0x18, 0x00, 0x06, 0x00, 0x02, 0x01, 0xB8, 0x12, 0x84})
        << "read FIFO queue 1246: 2 values: 440 0x01B8, 4740 0x1284";
    // Six bytes precede the objects: MEI type, read code, conformity level, more-follows flag,
    // next object and object count. Each object is then an id, a length and that many characters.
    QTest::newRow("read device identification")
        << pdu({0x2B, 0x0E, 0x01, 0x00})
        << pdu({0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x03, 0x00, 0x04, 'A', 'c', 'm',
                'e',  0x01, 0x02, 'X',  '1',  0x02, 0x05, 'V',  '2',  '.', '1', '1'})
        << R"(read device identification basic, from vendor name: vendor name "Acme", product )"
           R"(code "X1", major/minor revision "V2.11")";
    // The flag 0xFF says more follows, so the next object, 0x82 = 130, is named at the end. Ids
    // without a name of their own are shown by number, as with 0x81 = 129.
    QTest::newRow("read device identification, more follows, a private object")
        << pdu({0x2B, 0x0E, 0x04, 0x81})
        << pdu({0x2B, 0x0E, 0x04, 0x83, 0xFF, 0x82, 0x01, 0x81, 0x02, 'o', 'k'})
        << R"(read device identification one object, object private object 129: private )"
           R"(object 129 "ok"; more from private object 130)";
    QTest::newRow("encapsulated transport of another MEI type")
        << pdu({0x2B, 0x0D, 0x00, 0x01}) << pdu({0x2B, 0x0D, 0x05})
        << "encapsulated interface transport MEI 13: 00 01: MEI 13: 05";
    QTest::newRow("read file record, not taken apart")
        << pdu({0x14, 0x07, 0x06, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02})
        << pdu({0x14, 0x06, 0x05, 0x06, 0x0D, 0xFE, 0x00, 0x20})
        << "read file record: 07 06 00 04 00 01 00 02; answer: 06 05 06 0D FE 00 20";

    // Exceptions, by name and by number.
    QTest::newRow("illegal data address")
        << pdu({0x04, 0x00, 0x00, 0x00, 0x04}) << pdu({0x84, 0x02})
        << "read input 0+4: exception 2 illegal data address";
    QTest::newRow("gateway target")
        << pdu({0x03, 0x00, 0x00, 0x00, 0x01}) << pdu({0x83, 0x0B})
        << "read holding 0+1: exception 11 gateway target device failed to respond";
    QTest::newRow("an exception code without a name")
        << pdu({0x03, 0x00, 0x00, 0x00, 0x01}) << pdu({0x83, 0x0C})
        << "read holding 0+1: exception 12";

    // Malformed: said so, with the bytes, never read as values.
    QTest::newRow("byte count against the bytes")
        << pdu({0x03, 0x00, 0x00, 0x00, 0x02}) << pdu({0x03, 0x04, 0x00, 0x01, 0x00})
        << "read holding 0+2: malformed answer (byte count 4, 3 bytes follow): 04 00 01 00";
    QTest::newRow("odd register bytes")
        << pdu({0x03, 0x00, 0x00, 0x00, 0x02}) << pdu({0x03, 0x03, 0x00, 0x01, 0x00})
        << "read holding 0+2: malformed answer (odd register bytes: 3): 03 00 01 00";
    QTest::newRow("registers not as many as asked")
        << pdu({0x03, 0x00, 0x00, 0x00, 0x02}) << pdu({0x03, 0x02, 0x00, 0x01})
        << "read holding 0+2: malformed answer (byte count 2 for 2 registers): 02 00 01";
    QTest::newRow("bits not as many as asked")
        << pdu({0x01, 0x00, 0x00, 0x00, 0x09}) << pdu({0x01, 0x01, 0xFF})
        << "read coils 0+9: malformed answer (byte count 1 for 9 bits): 01 FF";
    // Two registers need four bytes, not two. A malformed request loses its address and quantity
    // in the text and is shown as raw bytes instead.
    QTest::newRow("write registers, byte count against the quantity")
        << pdu({0x10, 0x00, 0x01, 0x00, 0x02, 0x02, 0x00, 0x0A}) << none
        << "write registers: malformed request (byte count 2 for 2 registers): 00 01 00 02 02 00 "
           "0A";
    // A malformed request does not stop the answer from being decoded: the exception follows the
    // listed bytes.
    QTest::newRow("a read request cut short")
        << pdu({0x03, 0x00, 0x01}) << pdu({0x83, 0x03})
        << "read holding: malformed request (2 data bytes, not 4): 00 01: exception 3 illegal "
           "data value";
    // Object 0 claims five bytes but only two are left, 41 and 63. The partial string is not
    // quoted, only listed in hex.
    QTest::newRow("identification objects cut off")
        << pdu({0x2B, 0x0E, 0x01, 0x00})
        << pdu({0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x05, 'A', 'c'})
        << "read device identification basic, from vendor name: malformed answer (object 0 of 5 "
           "bytes cut off): 0E 01 01 00 00 01 00 05 41 63";
    // The byte count agrees with the four bytes that follow, but two values would need 2 + 2 * 2 =
    // 6.
    QTest::newRow("FIFO count against the byte count")
        << pdu({0x18, 0x00, 0x01}) << pdu({0x18, 0x00, 0x04, 0x00, 0x02, 0x01, 0xB8})
        << "read FIFO queue 1: malformed answer (byte count 4 for 2 FIFO values): 00 04 00 02 01 "
           "B8";
    QTest::newRow("an answer of another function")
        << pdu({0x03, 0x00, 0x00, 0x00, 0x01}) << pdu({0x04, 0x02, 0x00, 0x01})
        << "read holding 0+1: malformed answer (an answer of function 4): 02 00 01";

    // A function the table lacks: its bytes.
    QTest::newRow("unknown function")
        << pdu({0x41, 0x01, 0x02}) << pdu({0x41, 0x03}) << "unknown function: 01 02; answer: 03";
    // 0xC1 is 0x41 with the exception bit set, so the refusal is recognised even for a function
    // without a table entry. The request has no data, so no bytes are listed.
    QTest::newRow("unknown function refused")
        << pdu({0x41}) << pdu({0xC1, 0x01}) << "unknown function: exception 1 illegal function";
}

void TestModbusDecode::exchange()
{
    // The names and types fetched must match the columns added in exchange_data, or the test
    // aborts at run time.
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    QCOMPARE(textOf(request, answer), text);
}

void TestModbusDecode::longAnswersGoToRows()
{
    // 125 registers: 16 rows of 8 (the last of 5), each led by its first register's address.
    const QString registers = textOf(pdu({0x03, 0x00, 0x64, 0x00, 0x7D}), readAnswer(125, 100));
    const QStringList lines = registers.split('\n');
    // One heading line and 16 rows, since 125 = 15 * 8 + 5.
    QCOMPARE(lines.size(), 17);
    QCOMPARE(lines[0], QStringLiteral("read holding 100+125"));
    // The answer starts at 100 like the request, so each register's value equals its address and a
    // shifted row would show at once.
    QCOMPARE(lines[1], QStringLiteral("  100: 100 0x0064, 101 0x0065, 102 0x0066, 103 0x0067, "
                                      "104 0x0068, 105 0x0069, 106 0x006A, 107 0x006B"));
    // The last row starts at 100 + 15 * 8 = 220 and holds the remaining five registers.
    QCOMPARE(lines[16], QStringLiteral("  220: 220 0x00DC, 221 0x00DD, 222 0x00DE, 223 0x00DF, "
                                       "224 0x00E0"));
    int longest = 0;
    for (const QString &line : lines)
        longest = std::max(longest, int(line.size()));
    QVERIFY2(longest <= 120, qPrintable(registers));

    // The widest rows: a read/write's, labelled, at addresses past 65535, all 5-digit values.
    QByteArray readWrite = pdu({0x17, 0xFF, 0xFF, 0x00, 0x7D, 0xFF, 0xFF, 0x00, 0x79, 0xF2});
    readWrite += QByteArray(0xF2, char(0xFF));
    QByteArray readBack = pdu({0x17, 0xFA});
    readBack += QByteArray(0xFA, char(0xFF));
    const QStringList wide = textOf(readWrite, readBack).split('\n');
    QCOMPARE(wide.size(), 1 + 16 + 16);
    // Row addresses run on past 65535 without wrapping: 65535 + 15 * 8 = 65655. The 121st written
    // register stands alone in this row, while the last read row holds five.
    QCOMPARE(wide[16].left(17), QStringLiteral("  write 65655: 65"));
    QCOMPARE(wide[32].left(16), QStringLiteral("  read 65655: 65"));
    // A full write row takes 15 characters of label, eight values of 12 and seven separators of
    // two: 15 + 96 + 14 = 125, just inside the limit.
    for (const QString &line : wide)
        QVERIFY2(line.size() <= 126, qPrintable(line));

    // 2000 coils: 31 rows of 64 bits in groups of 8, and the last 16.
    QByteArray coils = pdu({0x01, 250});
    // With 0x01 in each byte, every group must read 10000000, so a reversed bit order or a
    // misplaced group would be visible.
    coils += QByteArray(250, char(0x01));
    const QStringList bits = textOf(pdu({0x01, 0x00, 0x00, 0x07, 0xD0}), coils).split('\n');
    QCOMPARE(bits.size(), 33);
    QCOMPARE(bits[0], QStringLiteral("read coils 0+2000"));
    QCOMPARE(bits[2], QStringLiteral("  64: 10000000 10000000 10000000 10000000 10000000 "
                                     "10000000 10000000 10000000"));
    // 31 full rows cover 31 * 64 = 1984 bits, so the last row starts there with 16 left.
    QCOMPARE(bits[32], QStringLiteral("  1984: 10000000 10000000"));
}

void TestModbusDecode::identificationStringsQuoted()
{
    // The length 11 counts the characters after the compiler resolves the escapes, and must follow
    // any change to the literal. Quote, backslash, newline, return and tab get short escapes;
    // other control bytes and those from 0x7F up become two hex digits.
    QCOMPARE(QString::fromStdString(rtu::quoted(std::string("a\"b\\c\n\r\t\x01\x7F\xC3", 11))),
             QStringLiteral(R"("a\"b\\c\n\r\t\x01\x7F\xC3")"));
    // Four objects: one a row.
    const QByteArray answer = pdu({0x2B, 0x0E, 0x02, 0x02, 0x00, 0x00, 0x04, 0x00, 0x01, 'A', 0x01,
                                   0x01, 'B', 0x02, 0x01, 'C', 0x03, 0x01, 'D'});
    // Four objects go to rows marked with their ids, whereas the three in exchange_data stay on
    // one line.
    QCOMPARE(textOf(pdu({0x2B, 0x0E, 0x02, 0x00}), answer),
             QStringLiteral("read device identification regular, from vendor name\n"
                            "  +0: vendor name \"A\"\n  +1: product code \"B\"\n"
                            "  +2: major/minor revision \"C\"\n  +3: vendor URL \"D\""));
}

// Runs the slots without creating an application object, so tests added here cannot rely on one.
// The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestModbusDecode)
#include "tst_modbus_decode.moc"
