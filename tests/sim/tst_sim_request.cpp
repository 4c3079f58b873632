// zemra-sim's handling of one request, without a line: the request frame in, the answer
// frame out as libmodbus builds it (checked against frames written from the register map with
// the reference CRC), the log line, and the settings the line moves to.

#include "referencecrc.h"
#include "sim/options.h"
#include "sim/request.h"

#include <QtTest>

// Sends one request through the whole chain and compares all that comes out. A row's options go
// through the real parser, and the result sets up a device, a fault plan and an encoder, which
// handleRequest() uses to produce the log line, the answer's chunks and any new settings. All of
// these are built anew for each row, so a settings write in one row can't affect the next.
class TestSimRequest : public QObject
{
    Q_OBJECT

private slots:
    void oneRequest_data();
    void oneRequest();
};

void TestSimRequest::oneRequest_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("request"); // address and PDU, without the CRC
    QTest::addColumn<QString>("log");
    QTest::addColumn<QByteArray>("answer"); // address and PDU, without the CRC; empty: none
    QTest::addColumn<int>("chunks");
    QTest::addColumn<QString>("settings");

    // Values whose register halves differ: -2, 0x12345678 and -65537.
    const QStringList values{"--fixed",   "--absolute", "-2",    "--relative",
                             "305419896", "--ref-mark", "-65537"};
    // Address 1, function 03, start 0, six registers: three 32-bit values of two registers each.
    const QByteArray readCoordinates = QByteArray::fromHex("010300000006");
    // Both models share this text, as the log gives the values and not their register order.
    const QString coordinates = "answer abs=-2 rel=305419896 ref=-65537";

    // -2 is FFFFFFFE, so with the low half first it is sent as FFFE FFFF; 0x12345678 becomes 5678
    // 1234, and -65537, which is FFFEFFFF, becomes FFFF FFFE. 0C counts the 12 data bytes.
    QTest::newRow("coordinates, ЗЕМРА-А: low register first")
        << values << readCoordinates
        << "req n=1 slave=1 fn=03 addr=0 qty=6 t=0.250000 -> " + coordinates
        << QByteArray::fromHex("01030C"
                               "FFFEFFFF"
                               "56781234"
                               "FFFFFFFE")
        << 1 << "";
    // Compared with the row above, -2 and -65537 trade byte patterns, so a wrong order would show
    // one as the other.
    QTest::newRow("coordinates, ЗЕМРА-Б: high register first")
        << (QStringList{"--model", "B"} + values) << readCoordinates
        << "req n=1 slave=1 fn=03 addr=0 qty=6 t=0.250000 -> " + coordinates
        << QByteArray::fromHex("01030C"
                               "FFFFFFFE"
                               "12345678"
                               "FFFEFFFF")
        << 1 << "";
    QTest::newRow("reference-mark state")
        << values << QByteArray::fromHex("010100000001")
        << "req n=1 slave=1 fn=01 addr=0 qty=1 t=0.250000 -> answer coil=0"
        << QByteArray::fromHex("01010100") << 1 << "";
    // Register 0005 holds the code in its high byte, 0, and the address in its low byte, 5. The
    // answer still comes from address 1, the one the request was sent to.
    QTest::newRow("settings write, ЗЕМРА-А: code 0, address 5")
        << values
        << QByteArray::fromHex("01100000000102"
                               "0005")
        << "req n=1 slave=1 fn=10 addr=0 qty=1 t=0.250000 -> answer settings"
        << QByteArray::fromHex("011000000001") << 1 << "address=5 baud=19200";
    // 0609 is code 6 with address 9, and the second register, 0018, is the width: hex 18 is 24.
    QTest::newRow("settings write, ЗЕМРА-Б: code 6, address 9, 24 bits")
        << (QStringList{"--model", "B"} + values)
        << QByteArray::fromHex("01100000000204"
                               "0609"
                               "0018")
        << "req n=1 slave=1 fn=10 addr=0 qty=2 t=0.250000 -> answer settings"
        << QByteArray::fromHex("011000000002") << 1 << "address=9 baud=9600 bits=24";
    // Also two registers from address 0, but for ЗЕМРА-А this write arms the search, so no
    // settings change.
    QTest::newRow("search armed, ЗЕМРА-А")
        << values
        << QByteArray::fromHex("01100000000204"
                               "00000000")
        << "req n=1 slave=1 fn=10 addr=0 qty=2 t=0.250000 -> answer arm"
        << QByteArray::fromHex("011000000002") << 1 << "";
    // An exception answer repeats the function with its top bit set, 04 becoming 84, followed by
    // the code.
    QTest::newRow("unknown function: exception 01")
        << values << QByteArray::fromHex("010400000001")
        << "req n=1 slave=1 fn=04 addr=0 qty=1 t=0.250000 -> exception 01"
        << QByteArray::fromHex("018401") << 1 << "";
    QTest::newRow("injected exception replaces the answer")
        << (values + QStringList{"--exception", "1", "--exception-code", "4"}) << readCoordinates
        << "req n=1 slave=1 fn=03 addr=0 qty=6 t=0.250000 -> fault exception code=04 | "
           "exception 04"
        << QByteArray::fromHex("018304") << 1 << "";
    // Nothing is sent, so there are no chunks, but the new settings must still be reported.
    QTest::newRow("no answer: the device still carries the request out")
        << (values + QStringList{"--no-answer", "1"})
        << QByteArray::fromHex("01100000000102"
                               "0005")
        << "req n=1 slave=1 fn=10 addr=0 qty=1 t=0.250000 -> fault no-answer | answer settings"
        << QByteArray() << 0 << "address=5 baud=19200";
    // The expected bytes equal those of the first row: only the chunk count and the log's gap show
    // the split.
    QTest::newRow("split answer: the same frame in two pieces")
        << (values + QStringList{"--split", "1", "--split-gap", "30"}) << readCoordinates
        << "req n=1 slave=1 fn=03 addr=0 qty=6 t=0.250000 -> fault split gap=30 | " + coordinates
        << QByteArray::fromHex("01030C"
                               "FFFEFFFF"
                               "56781234"
                               "FFFFFFFE")
        << 2 << "";
}

void TestSimRequest::oneRequest()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, request);
    QFETCH(QString, log);
    QFETCH(QByteArray, answer);
    QFETCH(int, chunks);
    QFETCH(QString, settings);

    std::vector<std::string> args;
    // The parser insists on a port, so a name is added; this test opens no line with it.
    for (const QString &option : options + QStringList{"port"})
        args.push_back(option.toStdString());
    const zsim::ParseResult parsed = zsim::parseOptions(args);
    QVERIFY2(parsed.options, parsed.error.c_str());
    const zsim::Options &o = *parsed.options;
    zsim::Device device(o.model, o.address, o.baud, o.motion);
    zsim::FaultPlan faults(o.faults, 1);
    zsim::AnswerEncoder encoder;
    std::string error;
    QVERIFY2(encoder.open(o.address, error), error.c_str());

    // Rows leave the CRC out, so it is added here to the request and further down to the expected
    // answer.
    const QByteArray frame = withReferenceCrc(request);
    // The pointer looks into `frame`, which therefore has to live until handleRequest() has
    // returned.
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(frame.constData());
    // The time is passed in as a fixed text, which is why every expected log line says t=0.250000.
    const zsim::Handled handled = zsim::handleRequest(
        bytes, int(frame.size()), 1, 250000, "0.250000", device, faults, o.faultParams, encoder);

    QCOMPARE(QString::fromStdString(handled.logLine), log);
    QCOMPARE(int(handled.chunks.size()), chunks);
    QByteArray sent;
    for (const zsim::Chunk &chunk : handled.chunks)
        sent.append(reinterpret_cast<const char *>(chunk.bytes.data()), int(chunk.bytes.size()));
    // A row without an answer must expect no bytes at all; adding a CRC to the empty array would
    // make it expect two.
    const QByteArray expected = answer.isEmpty() ? QByteArray() : withReferenceCrc(answer);
    // Compared as hex text, so that a failure prints the bytes in readable form.
    QCOMPARE(sent.toHex(' '), expected.toHex(' '));

    // Stays empty when no settings are returned, which is what "" in the table stands for. The
    // width is added only when there is one: ЗЕМРА-Б's row ends in bits=24, ЗЕМРА-А's has no such
    // part.
    QString moved;
    if (const auto &s = handled.newSettings)
        moved = QString("address=%1 baud=%2").arg(s->address).arg(s->baud) +
                (s->sensorBits ? QString(" bits=%1").arg(*s->sensorBits) : QString());
    QCOMPARE(moved, settings);
}

QTEST_APPLESS_MAIN(TestSimRequest)
#include "tst_sim_request.moc"
