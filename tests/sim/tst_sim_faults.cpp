// The simulator's line faults without a line: which requests they hit and what they do to
// an answer frame; and the line timing that the paced simulator keeps.

#include "referencecrc.h"
#include "sim/faults.h"
#include "sim/line_timing.h"

#include <QtTest>

using zsim::Chunk;
using zsim::FaultKind;
using zsim::FaultParams;
using zsim::FaultPlan;
using zsim::FaultRule;
using zsim::FaultSet;
using zsim::Trigger;

// Makes the enum known to Qt's meta-type system, which the QVector<FaultKind> columns of shapes
// and descriptions need to pass through addColumn and QFETCH. It has to stand at global scope,
// outside the unnamed namespace, and before those columns are used.
Q_DECLARE_METATYPE(zsim::FaultKind)

namespace {

using Bytes = std::vector<std::uint8_t>;

// The documented settings frame of ЗЕМРА-Б at address 1, a complete frame with its CRC.
const QByteArray SettingsFrame = QByteArray::fromHex("01100000000204000200185265");

// Copies byte by byte; a char that is negative where char is signed converts modulo 256, so 0xFF
// stays 0xFF.
Bytes bytesOf(const QByteArray &a)
{
    return Bytes(a.begin(), a.end());
}
QByteArray arrayOf(const Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

FaultSet setOf(std::initializer_list<FaultKind> kinds)
{
    FaultSet set;
    for (FaultKind k : kinds)
        set.add(k);
    return set;
}

// Drops the chunk borders and the waits, so tests that care about them look at the chunks
// themselves. No chunks give an empty array.
QByteArray joined(const std::vector<Chunk> &chunks)
{
    QByteArray all;
    for (const Chunk &c : chunks)
        all += arrayOf(c.bytes);
    return all;
}

// Leaves the rate unset, which is what marks a trigger as a count. A count of 3 from request 2
// means requests 2, 3 and 4. For a periodic rule the caller sets the period afterwards, as
// countsHitTheirRequests does.
FaultRule countRule(FaultKind kind, std::uint64_t count, std::uint64_t first = 1)
{
    Trigger t;
    t.count = count;
    t.first = first;
    return {kind, t};
}

FaultRule rateRule(FaultKind kind, double rate)
{
    Trigger t;
    t.rate = rate;
    return {kind, t};
}

// Which of requests 1..n the plan hits with `kind`.
QVector<int> hits(FaultPlan &plan, FaultKind kind, int n)
{
    QVector<int> hit;
    // Asks for every request once, in rising order from 1, because requests are numbered from 1.
    // The plan is taken by non-const reference and may move on with each choice, so tests that
    // compare two runs build a new plan for each.
    for (int r = 1; r <= n; ++r)
        if (plan.choose(std::uint64_t(r)).has(kind))
            hit << r;
    return hit;
}

} // namespace

// Qt Test calls each slot once per row of the _data slot of the same name, or once if there is
// none. The tests share only the constant frame and the helpers above: each one builds its own
// plans with fixed seeds, so they can run alone or in another order. The choosing of requests is
// tested through hits(), the changing of an answer through shape() with a hand-made fault set, so
// a failure points to one of the two.
class TestSimFaults : public QObject
{
    Q_OBJECT

private slots:
    void triggers_data();
    void triggers();
    void countsHitTheirRequests_data();
    void countsHitTheirRequests();
    void ratesAreReproducible();
    void rateIsKeptOverManyRequests_data();
    void rateIsKeptOverManyRequests();
    void oneRuleDoesNotShiftAnothersChoices();
    void shapes_data();
    void shapes();
    void trailingByteAfterTheAnswer();
    void otherAddressCarriesAValidCrc();
    void noiseIsReproducible();
    void descriptions_data();
    void descriptions();
    void lineTime_data();
    void lineTime();
};

// The rows fix the grammar: N, N@first, N/period, a percentage, or a fraction with a decimal
// point. Refused rows carry zeros that triggers() does not read, and rate rows have only their
// rate compared.
void TestSimFaults::triggers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qulonglong>("first");
    QTest::addColumn<qulonglong>("count");
    QTest::addColumn<double>("rate"); // -1: a count
    QTest::addColumn<qulonglong>("period");

    QTest::newRow("count") << "3" << true << 1ull << 3ull << -1.0 << 0ull;
    QTest::newRow("count from") << "2@5" << true << 5ull << 2ull << -1.0 << 0ull;
    // A plain zero is a valid count that hits nothing, whereas "0/5" below is refused.
    QTest::newRow("none") << "0" << true << 1ull << 0ull << -1.0 << 0ull;
    QTest::newRow("percent") << "25%" << true << 1ull << 0ull << 0.25 << 0ull;
    QTest::newRow("fraction") << "0.5" << true << 1ull << 0ull << 0.5 << 0ull;
    // The decimal point makes this a rate that reaches every request; "3" without one is a count.
    QTest::newRow("always") << "1.0" << true << 1ull << 0ull << 1.0 << 0ull;
    QTest::newRow("empty") << "" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("word") << "often" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("from request 0") << "3@0" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("no start") << "2@" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("no count") << "@3" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("negative") << "-1" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("over 100%") << "150%" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("over 1") << "1.5" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("every 20th") << "1/20" << true << 1ull << 1ull << -1.0 << 20ull;
    // Two requests in each five: count 2 and period 5, with the start left at 1. A period cannot
    // be joined with a start, hence the refusal of "1/20@3" below.
    QTest::newRow("two of every 5") << "2/5" << true << 1ull << 2ull << -1.0 << 5ull;
    QTest::newRow("every one") << "1/1" << true << 1ull << 1ull << -1.0 << 1ull;
    QTest::newRow("more than the period") << "6/5" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("none of every 5") << "0/5" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("period 0") << "1/0" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("no period") << "1/" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("period and start") << "1/20@3" << false << 0ull << 0ull << 0.0 << 0ull;
    QTest::newRow("bare percent") << "%" << false << 0ull << 0ull << 0.0 << 0ull;
}

void TestSimFaults::triggers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qulonglong, first);
    QFETCH(qulonglong, count);
    QFETCH(double, rate);
    QFETCH(qulonglong, period);

    const std::string s = text.toStdString();
    const auto t = zsim::parseTrigger(s);
    QCOMPARE(bool(t), valid);
    // A refused text yields no trigger, so the fields below must not be reached.
    if (!valid)
        return;
    // The -1 in the table stands for an unset rate; 0 or more means that the rate must be set.
    QCOMPARE(bool(t->rate), rate >= 0);
    if (rate >= 0) {
        // QCOMPARE allows doubles a tiny relative difference, so a percentage need not come out
        // equal to the last bit.
        QCOMPARE(*t->rate, rate);
    } else {
        QCOMPARE(qulonglong(t->first), first);
        QCOMPARE(qulonglong(t->count), count);
        QCOMPARE(qulonglong(t->period), period);
    }
}

// Every expected list is for requests 1 to 8, the number that the test passes to hits(). Without a
// period the hits run from first to first + count - 1, cut off at 8.
void TestSimFaults::countsHitTheirRequests_data()
{
    QTest::addColumn<qulonglong>("first");
    QTest::addColumn<qulonglong>("count");
    QTest::addColumn<qulonglong>("period"); // 0: a run of requests
    QTest::addColumn<QVector<int>>("hit");

    QTest::newRow("first two") << 1ull << 2ull << 0ull << QVector<int>{1, 2};
    QTest::newRow("two from the third") << 3ull << 2ull << 0ull << QVector<int>{3, 4};
    QTest::newRow("only the last") << 8ull << 1ull << 0ull << QVector<int>{8};
    QTest::newRow("beyond the end") << 9ull << 5ull << 0ull << QVector<int>{};
    QTest::newRow("zero") << 1ull << 0ull << 0ull << QVector<int>{};
    QTest::newRow("every third") << 1ull << 1ull << 3ull << QVector<int>{3, 6};
    // The hits lie at the end of each period, not at its start: of 1-3 they are 2 and 3, of 4-6
    // they are 5 and 6, and of 7-9 only 8 is within the eight requests.
    QTest::newRow("the last two of every 3") << 1ull << 2ull << 3ull << QVector<int>{2, 3, 5, 6, 8};
    QTest::newRow("every one") << 1ull << 1ull << 1ull << QVector<int>{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("every 8th") << 1ull << 1ull << 8ull << QVector<int>{8};
}

void TestSimFaults::countsHitTheirRequests()
{
    QFETCH(qulonglong, first);
    QFETCH(qulonglong, count);
    QFETCH(qulonglong, period);
    QFETCH(QVector<int>, hit);

    FaultRule rule = countRule(FaultKind::NoAnswer, count, first);
    rule.trigger.period = period;
    FaultPlan plan({rule}, 1);
    QCOMPARE(hits(plan, FaultKind::NoAnswer, 8), hit);
}

void TestSimFaults::ratesAreReproducible()
{
    FaultPlan a({rateRule(FaultKind::BadCrc, 0.3)}, 42);
    FaultPlan b({rateRule(FaultKind::BadCrc, 0.3)}, 42);
    // Without a second seed, a plan that ignored its seed would pass the comparison above.
    FaultPlan other({rateRule(FaultKind::BadCrc, 0.3)}, 43);
    const QVector<int> hitsA = hits(a, FaultKind::BadCrc, 200);
    QCOMPARE(hits(b, FaultKind::BadCrc, 200), hitsA);
    QVERIFY(hits(other, FaultKind::BadCrc, 200) != hitsA);
}

void TestSimFaults::rateIsKeptOverManyRequests_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");

    QTest::newRow("never") << 0.0 << 0 << 0;
    // A quarter of 4000 is 1000. The standard deviation is about 27, so the margin of 100 is more
    // than three and a half of them.
    QTest::newRow("a quarter") << 0.25 << 900 << 1100;
    // The two ends must be exact: rate 0 may not hit once, and rate 1 may not miss once.
    QTest::newRow("always") << 1.0 << 4000 << 4000;
}

void TestSimFaults::rateIsKeptOverManyRequests()
{
    QFETCH(double, rate);
    QFETCH(int, low);
    QFETCH(int, high);

    // With the seed fixed the count is the same on every run, so a row cannot fail now and then by
    // chance.
    FaultPlan plan({rateRule(FaultKind::Delay, rate)}, 7);
    const int n = hits(plan, FaultKind::Delay, 4000).size();
    QVERIFY2(n >= low && n <= high, qPrintable(QString::number(n)));
}

void TestSimFaults::oneRuleDoesNotShiftAnothersChoices()
{
    FaultPlan alone({rateRule(FaultKind::Garbage, 0.5)}, 99);
    // The count rule stands ahead of the rate rule and hits requests 2 to 4. If it used up a
    // number of the random stream that the garbage rule draws from, the garbage choices would
    // shift and the lists would differ.
    FaultPlan withCount({countRule(FaultKind::NoAnswer, 3, 2), rateRule(FaultKind::Garbage, 0.5)},
                        99);
    QCOMPARE(hits(withCount, FaultKind::Garbage, 100), hits(alone, FaultKind::Garbage, 100));
}

// The numbers 300, 4 and 50 are the defaults of FaultParams, which shapes() passes unchanged, so a
// new default needs new rows here. Where crcBroken and frameIntact are both false, only the waits
// and sizes are checked.
void TestSimFaults::shapes_data()
{
    QTest::addColumn<QVector<FaultKind>>("faults");
    QTest::addColumn<QVector<int>>("waits"); // per chunk
    QTest::addColumn<QVector<int>>("sizes"); // per chunk
    QTest::addColumn<int>("prefix");         // bytes before the frame
    QTest::addColumn<bool>("crcBroken");     // the frame's own bytes but a bad CRC
    QTest::addColumn<bool>("frameIntact");   // the frame's bytes, unchanged, at the end

    const int n = SettingsFrame.size(); // 13
    QTest::newRow("none") << QVector<FaultKind>{} << QVector<int>{0} << QVector<int>{n} << 0
                          << false << true;
    QTest::newRow("no answer") << QVector<FaultKind>{FaultKind::NoAnswer} << QVector<int>{}
                               << QVector<int>{} << 0 << false << false;
    // No chunk at all is left, not even an empty one that carries the delay.
    QTest::newRow("no answer wins over the rest")
        << QVector<FaultKind>{FaultKind::NoAnswer, FaultKind::Delay, FaultKind::Burst}
        << QVector<int>{} << QVector<int>{} << 0 << false << false;
    // The noise takes the place of the answer and is not split: one chunk of 300 bytes.
    QTest::newRow("burst") << QVector<FaultKind>{FaultKind::Burst, FaultKind::Split}
                           << QVector<int>{0} << QVector<int>{300} << 0 << false << false;
    QTest::newRow("bad crc") << QVector<FaultKind>{FaultKind::BadCrc} << QVector<int>{0}
                             << QVector<int>{n} << 0 << true << false;
    QTest::newRow("garbage") << QVector<FaultKind>{FaultKind::Garbage} << QVector<int>{0}
                             << QVector<int>{n + 4} << 4 << false << true;
    // An odd length puts the extra byte in the second half: 13 bytes go as 6 and 7, the second
    // after a gap of 50 ms.
    QTest::newRow("split") << QVector<FaultKind>{FaultKind::Split} << QVector<int>{0, 50}
                           << QVector<int>{n / 2, n - n / 2} << 0 << false << true;
    QTest::newRow("delay") << QVector<FaultKind>{FaultKind::Delay} << QVector<int>{300}
                           << QVector<int>{n} << 0 << false << true;
    // The delay goes on the first chunk only; the second keeps its own gap, so the waits are 300
    // and 50, not 300 and 350.
    QTest::newRow("delay, split, bad crc")
        << QVector<FaultKind>{FaultKind::Delay, FaultKind::Split, FaultKind::BadCrc}
        << QVector<int>{300, 50} << QVector<int>{n / 2, n - n / 2} << 0 << true << false;
    // The split halves what is sent, garbage included: 17 bytes go as 8 and 9, so the first chunk
    // holds the 4 garbage bytes and the first 4 of the frame.
    QTest::newRow("garbage split with the frame")
        << QVector<FaultKind>{FaultKind::Garbage, FaultKind::Split} << QVector<int>{0, 50}
        << QVector<int>{(n + 4) / 2, n + 4 - (n + 4) / 2} << 4 << false << true;
}

void TestSimFaults::shapes()
{
    QFETCH(QVector<FaultKind>, faults);
    QFETCH(QVector<int>, waits);
    QFETCH(QVector<int>, sizes);
    QFETCH(int, prefix);
    QFETCH(bool, crcBroken);
    QFETCH(bool, frameIntact);

    FaultSet set;
    for (FaultKind k : faults)
        set.add(k);
    // The plan has no rules because the set is handed straight to shape(); only the seed matters
    // here, for the noise.
    FaultPlan plan({}, 5);
    const std::vector<Chunk> chunks = plan.shape(bytesOf(SettingsFrame), set, FaultParams{});

    QVector<int> gotWaits, gotSizes;
    for (const Chunk &c : chunks) {
        gotWaits << c.waitMs;
        gotSizes << int(c.bytes.size());
    }
    // Comparing whole lists also checks the number of chunks.
    QCOMPARE(gotWaits, waits);
    QCOMPARE(gotSizes, sizes);

    const QByteArray all = joined(chunks);
    // mid() runs to the end, so this also shows that nothing follows the frame.
    if (frameIntact)
        QCOMPARE(all.mid(prefix), SettingsFrame);
    if (crcBroken) {
        const QByteArray frame = all.mid(prefix);
        QCOMPARE(frame.size(), SettingsFrame.size());
        // All but the two CRC bytes must be untouched, so that the CRC is the only thing wrong
        // with the frame.
        QCOMPARE(frame.chopped(2), SettingsFrame.chopped(2));
        // Checked against a CRC worked out anew from the body, which shows that the sent one is
        // invalid.
        QVERIFY(frame.right(2) != withReferenceCrc(frame.chopped(2)).right(2));
    }
}

void TestSimFaults::trailingByteAfterTheAnswer()
{
    // The answer whole, then the one byte given (0x00 unless set), in the answer's write; with
    // a split it goes with the second half.
    for (const int byte : {0x00, 0xFF}) {
        FaultParams params;
        params.trailingByte = byte;
        FaultPlan plan({}, 1);
        const auto chunks =
            plan.shape(bytesOf(SettingsFrame), setOf({FaultKind::Trailing}), params);
        // One chunk means one write: the extra byte does not come after a pause of its own.
        QCOMPARE(chunks.size(), std::size_t(1));
        QCOMPARE(joined(chunks), SettingsFrame + char(byte));
        const auto split = plan.shape(bytesOf(SettingsFrame),
                                      setOf({FaultKind::Trailing, FaultKind::Split}), params);
        QCOMPARE(split.size(), std::size_t(2));
        QCOMPARE(int(split.back().bytes.back()), byte);
        QCOMPARE(joined(split), SettingsFrame + char(byte));
        // The byte is described as two upper-case hex digits, 0 as "00" and 255 as "FF". Only the
        // number is put through toUpper(), so the words before it stay in lower case.
        QCOMPARE(QString::fromStdString(describe(setOf({FaultKind::Trailing}), params, 1)),
                 QStringLiteral("trailing byte=") +
                     QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
    }
    QCOMPARE(FaultParams{}.trailingByte, 0x00);
}

void TestSimFaults::otherAddressCarriesAValidCrc()
{
    // The other address is the next one up, except that 247, the highest Modbus slave address,
    // goes round to 1.
    const struct
    {
        int own;
        int other;
    } cases[] = {{1, 2}, {17, 18}, {247, 1}};
    for (const auto &c : cases) {
        // The CRC of the settings frame fits address 1 only, so it is cut off and worked out again
        // once the address byte is replaced.
        QByteArray frame = SettingsFrame.chopped(2);
        frame[0] = char(c.own);
        frame = withReferenceCrc(frame);

        FaultPlan plan({}, 1);
        const auto chunks =
            plan.shape(bytesOf(frame), setOf({FaultKind::OtherAddress}), FaultParams{});
        const QByteArray sent = joined(chunks);
        QCOMPARE(int(quint8(sent[0])), c.other);
        QCOMPARE(zsim::otherAddress(c.own), c.other);
        // Everything between the address byte and the two CRC bytes is unchanged: 10 of the 13
        // bytes.
        QCOMPARE(sent.mid(1, sent.size() - 3), frame.mid(1, frame.size() - 3));
        // The CRC must fit the changed address; otherwise a master would drop the frame for its
        // CRC and this fault would be no different from a bad one.
        QCOMPARE(sent, withReferenceCrc(sent.chopped(2)));
    }
}

void TestSimFaults::noiseIsReproducible()
{
    FaultParams params;
    params.burstBytes = 64;
    FaultPlan a({}, 11), b({}, 11), c({}, 12);
    // The answer passed in is empty, yet the burst has its full 64 bytes: its length comes from
    // the parameters, not from the frame.
    const QByteArray burstA = joined(a.shape({}, setOf({FaultKind::Burst}), params));
    QCOMPARE(burstA.size(), 64);
    QCOMPARE(joined(b.shape({}, setOf({FaultKind::Burst}), params)), burstA);
    QVERIFY(joined(c.shape({}, setOf({FaultKind::Burst}), params)) != burstA);
    // The next noise differs from the first: the stream goes on.
    QVERIFY(joined(a.shape({}, setOf({FaultKind::Burst}), params)) != burstA);
}

void TestSimFaults::descriptions_data()
{
    QTest::addColumn<QVector<FaultKind>>("faults");
    QTest::addColumn<QString>("text");

    QTest::newRow("no answer") << QVector<FaultKind>{FaultKind::NoAnswer} << "no-answer";
    QTest::newRow("exception") << QVector<FaultKind>{FaultKind::Exception} << "exception code=04";
    QTest::newRow("other address")
        << QVector<FaultKind>{FaultKind::OtherAddress} << "other-address slave=8";
    // The faults are given out of order on purpose: the text follows the order of applying, not of
    // adding. It also names every fault in the set, even the split that a burst leaves without
    // effect in shapes.
    QTest::newRow("in applying order")
        << QVector<FaultKind>{FaultKind::Delay, FaultKind::Split, FaultKind::Garbage,
                              FaultKind::BadCrc, FaultKind::Burst}
        << "burst bytes=300 bad-crc garbage bytes=4 split gap=50 delay ms=300";
}

void TestSimFaults::descriptions()
{
    QFETCH(QVector<FaultKind>, faults);
    QFETCH(QString, text);

    FaultSet set;
    for (FaultKind k : faults)
        set.add(k);
    // The last argument is the device's own address; 7 gives the "slave=8" of the other-address
    // row.
    QCOMPARE(QString::fromStdString(zsim::describe(set, FaultParams{}, 7)), text);
}

// The expected values are whole nanoseconds and compared exactly, so a change of rounding shows.
// For 8 characters at 8N2 there are 8 x 11 = 88 bits, and 88 / 9600 s is 9,166,666.67 ns, rounded
// up to 9,166,667.
void TestSimFaults::lineTime_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("baud");
    QTest::addColumn<char>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<qint64>("nanoseconds");

    // Worked by hand: count x (1 start + 8 data + parity + stop) bits / baud, rounded up.
    QTest::newRow("read request, 9600 8N2: 88 bits") << 8 << 9600 << 'N' << 2 << qint64(9'166'667);
    QTest::newRow("coordinates answer, 9600 8N2: 187 bits")
        << 17 << 9600 << 'N' << 2 << qint64(19'479'167);
    QTest::newRow("one character, 9600 8N1") << 1 << 9600 << 'N' << 1 << qint64(1'041'667);
    // Start, 8 data bits, parity and one stop bit make 11 bits, 572,917 ns at this rate; with the
    // parity bit left out it would be 520,834.
    QTest::newRow("one character, 19200 8E1: parity bit counts")
        << 1 << 19200 << 'E' << 1 << qint64(572'917);
    QTest::newRow("one character, 28800 8O2") << 1 << 28800 << 'O' << 2 << qint64(416'667);
    // Rounded once for the whole frame, not once a character (that would give 22'135'530).
    QTest::newRow("255 characters, 115200 8N1") << 255 << 115200 << 'N' << 1 << qint64(22'135'417);
    QTest::newRow("nothing") << 0 << 9600 << 'N' << 2 << qint64(0);
}

void TestSimFaults::lineTime()
{
    QFETCH(int, count);
    QFETCH(int, baud);
    QFETCH(char, parity);
    QFETCH(int, stopBits);
    QFETCH(qint64, nanoseconds);

    QCOMPARE(qint64(zsim::lineTime(std::size_t(count), baud, parity, stopBits).count()),
             nanoseconds);
}

// Nothing here needs an event loop, so no application object is made. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_APPLESS_MAIN(TestSimFaults)
#include "tst_sim_faults.moc"
