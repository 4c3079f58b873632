// The one length table: how long a request and an answer are, from their first bytes.

#include "link/rtu_length.h"

#include <QtTest>

// Checks rtu::frameLength against a table of frame beginnings, each read in the role of a request
// or an answer. The data function fills the rows, and Qt Test runs the test function once for each
// of them. An expected 0 means the bytes so far do not settle the length, and -1 that the function
// code has no known length in that role. The metatype lets the role travel through a table column.
Q_DECLARE_METATYPE(rtu::FrameRole)

namespace {

// Takes ints so that values above 0x7F, such as 0x83, can be listed without a narrowing error; the
// cast keeps their low eight bits.
QByteArray head(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values)
        b.append(char(v));
    return b;
}

} // namespace

class TestRtuLength : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two slots by name: the _data suffix must follow the test's name exactly.
    void frameLength_data();
    void frameLength();
};

void TestRtuLength::frameLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<rtu::FrameRole>("role");
    // Each value streamed into a row must have its column's exact type, hence the qint64 casts.
    QTest::addColumn<qint64>("length");
    const auto request = rtu::FrameRole::Request;
    const auto answer = rtu::FrameRole::Answer;

    QTest::newRow("one byte") << head({0x01}) << request << qint64(0);
    QTest::newRow("one byte, answer") << head({0x01}) << answer << qint64(0);
    QTest::newRow("read holding registers") << head({0x01, 0x03}) << request << qint64(8);
    QTest::newRow("read coils") << head({0x01, 0x01}) << request << qint64(8);
    QTest::newRow("write single register") << head({0x01, 0x06}) << request << qint64(8);
    QTest::newRow("diagnostics") << head({0x01, 0x08}) << request << qint64(8);
    QTest::newRow("exception status") << head({0x01, 0x07}) << request << qint64(4);
    QTest::newRow("server id") << head({0x01, 0x11}) << request << qint64(4);
    QTest::newRow("write registers, no byte count yet")
        << head({0x01, 0x10, 0x00, 0x00, 0x00, 0x02}) << request << qint64(0);
    // Seven bytes up to and including the count, 4 of data and 2 of CRC make 13.
    QTest::newRow("write registers, 4 bytes")
        << head({0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04}) << request << qint64(13);
    QTest::newRow("write coils, 2 bytes")
        << head({0x01, 0x0F, 0x00, 0x00, 0x00, 0x10, 0x02}) << request << qint64(11);
    QTest::newRow("mask write") << head({0x01, 0x16}) << request << qint64(10);
    // The byte count is the eleventh byte here: 11 + 6 + 2 = 19.
    QTest::newRow("read/write registers, 6 bytes")
        << head({0x01, 0x17, 0, 0, 0, 1, 0, 0, 0, 3, 0x06}) << request << qint64(19);
    QTest::newRow("read/write registers, no byte count yet")
        << head({0x01, 0x17, 0, 0, 0, 1, 0, 0, 0, 3}) << request << qint64(0);
    QTest::newRow("unknown function") << head({0x01, 0x2B}) << request << qint64(-1);
    // The same two bytes have a length of 5 as an answer, so the role decides.
    QTest::newRow("exception is no request") << head({0x01, 0x83}) << request << qint64(-1);

    // The answers: a byte count where the function carries one, else fixed.
    QTest::newRow("coordinates answer, no count yet") << head({0x01, 0x03}) << answer << qint64(0);
    // Address, function and count, then 12 data bytes and the CRC: 3 + 12 + 2 = 17.
    QTest::newRow("coordinates answer") << head({0x01, 0x03, 0x0C}) << answer << qint64(17);
    QTest::newRow("coil answer") << head({0x01, 0x01, 0x01}) << answer << qint64(6);
    // 0xFA is 250, so the count must be read as unsigned: 3 + 250 + 2 = 255.
    QTest::newRow("longest read answer") << head({0x01, 0x03, 0xFA}) << answer << qint64(255);
    QTest::newRow("write registers answer") << head({0x01, 0x10}) << answer << qint64(8);
    QTest::newRow("write coil answer") << head({0x01, 0x05}) << answer << qint64(8);
    QTest::newRow("exception status answer") << head({0x01, 0x07}) << answer << qint64(5);
    QTest::newRow("event counter answer") << head({0x01, 0x0B}) << answer << qint64(8);
    QTest::newRow("mask write answer") << head({0x01, 0x16}) << answer << qint64(10);
    QTest::newRow("read/write answer") << head({0x01, 0x17, 0x04}) << answer << qint64(9);
    QTest::newRow("exception answer") << head({0x01, 0x83}) << answer << qint64(5);
    QTest::newRow("unknown answer") << head({0x01, 0x2B}) << answer << qint64(-1);
}

void TestRtuLength::frameLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(rtu::FrameRole, role);
    QFETCH(qint64, length);
    QCOMPARE(
        rtu::frameLength(reinterpret_cast<const quint8 *>(bytes.constData()), bytes.size(), role),
        length);
}

QTEST_APPLESS_MAIN(TestRtuLength)
#include "tst_rtu_length.moc"
