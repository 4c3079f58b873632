// The line's values as zemra-cli, the simulator and the window share them: parity names, the
// device's speeds, what characters cost on the wire, and the range rule of integer options.

#include "device/frames.h"
#include "device/integer_range.h"
#include "device/line_values.h"

#include <QtTest>

#include <vector>

using MaybeNumber = std::optional<long long>;
// Declared so that a table column can hold a parity or a number that may be absent.
Q_DECLARE_METATYPE(Parity)
Q_DECLARE_METATYPE(MaybeNumber)

class TestLineValues : public QObject
{
    Q_OBJECT

private slots:
    void parityNames_data();
    void parityNames();
    void speeds();
    void speedIndex_data();
    void speedIndex();
    void charactersTime_data();
    void charactersTime();
    void range_data();
    void range();
};

void TestLineValues::parityNames_data()
{
    QTest::addColumn<Parity>("parity");
    QTest::addColumn<QString>("name");

    QTest::newRow("none") << Parity::None << "none";
    QTest::newRow("even") << Parity::Even << "even";
    QTest::newRow("odd") << Parity::Odd << "odd";
}

void TestLineValues::parityNames()
{
    QFETCH(Parity, parity);
    QFETCH(QString, name);
    // QCOMPARE needs one type on both sides, so the name is converted to the QString of the
    // column.
    QCOMPARE(QString::fromLatin1(parityName(parity)), name);
    // Logs and command lines carry the name; reading it back gives the same parity.
    QCOMPARE(parseParity(parityName(parity)), std::optional<Parity>(parity));
}

void TestLineValues::speeds()
{
    // The speeds are listed in ascending order, which is not the order of the device's table:
    // there 9600 comes last, at index 5. Positions in this list are therefore no speed indexes.
    const std::vector<std::int32_t> expected{9600, 19200, 28800, 38400, 57600, 76800};
    QCOMPARE(deviceSpeeds(), expected);
}

void TestLineValues::speedIndex_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("index"); // -1: not a speed of the device

    QTest::newRow("19200, first in the table") << 19200 << 0;
    QTest::newRow("76800") << 76800 << 4;
    QTest::newRow("9600, last in the table") << 9600 << 5;
    QTest::newRow("4800") << 4800 << -1;
    QTest::newRow("115200") << 115200 << -1;
    QTest::newRow("0") << 0 << -1;
}

void TestLineValues::speedIndex()
{
    QFETCH(int, baud);
    QFETCH(int, index);
    const std::optional<int> found = speedIndexOf(baud);
    // An empty result becomes the -1 of the table, so one comparison covers both found and not
    // found.
    QCOMPARE(found.value_or(-1), index);
    // Looking the index up again must give the same baud rate, which holds speedIndexOf and
    // speedBaud to one table.
    if (found)
        QCOMPARE(speedBaud(*found), std::optional<std::int32_t>(baud));
}

void TestLineValues::charactersTime_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint64>("perSecond");
    QTest::addColumn<qint64>("expected");

    // 11 bits at 9600 baud take 1145.83 us.
    QTest::newRow("one character, rounded up")
        << qint64(1) << 9600 << 11 << qint64(1'000'000) << qint64(1146);
    // The exact time is 1,145,833.33 ns. Rounding to the nearest would give 1,145,833, so this row
    // shows that the time is rounded up.
    QTest::newRow("to the nanosecond")
        << qint64(1) << 9600 << 11 << qint64(1'000'000'000) << qint64(1'145'834);
    // 6 x 1145.83 us is 6875 us exactly; rounding each character would give 6876.
    QTest::newRow("rounded once for the whole count")
        << qint64(6) << 9600 << 11 << qint64(1'000'000) << qint64(6875);
    // 100 bits at 10000 baud are exactly 10 ms; rounding up by always adding one would give 10001.
    QTest::newRow("exact: nothing added")
        << qint64(10) << 10000 << 10 << qint64(1'000'000) << qint64(10000);
    // 256 characters of 12 bits are 3072 bits, and 3072 / 76800 is 0.04 s.
    QTest::newRow("a long frame at 76800")
        << qint64(256) << 76800 << 12 << qint64(1'000'000) << qint64(40000);
    // The baud rate is the divisor, so 0 needs an answer of its own: no time at all.
    QTest::newRow("no baud") << qint64(8) << 0 << 11 << qint64(1'000'000) << qint64(0);
}

void TestLineValues::charactersTime()
{
    QFETCH(qint64, count);
    QFETCH(int, baud);
    QFETCH(int, bits);
    QFETCH(qint64, perSecond);
    QFETCH(qint64, expected);
    // The leading :: is needed: inside the class the plain name finds the test slot, which takes
    // no arguments.
    QCOMPARE(qint64(::charactersTime(count, baud, bits, perSecond)), expected);
}

void TestLineValues::range_data()
{
    QTest::addColumn<MaybeNumber>("number");
    QTest::addColumn<bool>("taken");

    QTest::newRow("inside") << MaybeNumber(5) << true;
    // Both ends belong to the range; 0 and 248 below are the first numbers outside it.
    QTest::newRow("the low end") << MaybeNumber(1) << true;
    QTest::newRow("the high end") << MaybeNumber(247) << true;
    QTest::newRow("below") << MaybeNumber(0) << false;
    QTest::newRow("above") << MaybeNumber(248) << false;
    // An absent number stays absent, so the caller has one empty result to handle for both no
    // number and a number out of range.
    QTest::newRow("no number") << MaybeNumber() << false;
}

void TestLineValues::range()
{
    QFETCH(MaybeNumber, number);
    QFETCH(bool, taken);
    const MaybeNumber within = withinRange(number, {1, 247});
    QCOMPARE(within.has_value(), taken);
    // Only a number that was taken can be dereferenced; it must come back unchanged, not moved to
    // an end of the range.
    if (taken)
        QCOMPARE(*within, *number);
}

QTEST_APPLESS_MAIN(TestLineValues)
#include "tst_line_values.moc"
