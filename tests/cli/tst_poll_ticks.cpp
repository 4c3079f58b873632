// watch's poll ticks without a clock: where the next request may go after exchanges that ran
// past a tick, and after the program was held up.

#include "cli/commands/poll_ticks.h"

#include <QtTest>

namespace {

using cli::PollTicks;

constexpr qint64 Ms = 1'000'000;

} // namespace

class TestPollTicks : public QObject
{
    Q_OBJECT

private slots:
    void nextTick_data();
    void nextTick();
    void heldUpPastTheTick_data();
    void heldUpPastTheTick();
    void neverTwoWithinAnInterval();
    void skipThrough_data();
    void skipThrough();
    void sentLateAfterTheWait_data();
    void sentLateAfterTheWait();
};

void TestPollTicks::nextTick_data()
{
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<QVector<qint64>>("exchangesEndMs"); // when each exchange ended
    QTest::addColumn<QVector<qint64>>("sentMs");         // the tick each next request took

    // The requests go on the ticks while each exchange ends before the next one.
    QTest::newRow("on time") << 50ll << QVector<qint64>{0, 20, 70, 140}
                             << QVector<qint64>{0, 50, 100, 150};
    // An exchange that waited past a tick for a missing answer: that tick is skipped.
    QTest::newRow("a missed answer")
        << 50ll << QVector<qint64>{0, 20, 140, 160} << QVector<qint64>{0, 50, 150, 200};
    // Ended just on the next tick, or within the allowance after it: that tick is taken.
    QTest::newRow("ended on the tick")
        << 50ll << QVector<qint64>{0, 50, 101} << QVector<qint64>{0, 50, 100};
    // Held up for 300 ms: the six ticks it spans are not made up.
    QTest::newRow("held up") << 50ll << QVector<qint64>{0, 20, 370, 390}
                             << QVector<qint64>{0, 50, 400, 450};
    // At 1 s the allowance grows with the interval: 50 ms late is still the tick.
    QTest::newRow("one second") << 1000ll << QVector<qint64>{0, 1050, 2051}
                                << QVector<qint64>{0, 1000, 3000};
}

void TestPollTicks::nextTick()
{
    QFETCH(qint64, intervalMs);
    QFETCH(QVector<qint64>, exchangesEndMs);
    QFETCH(QVector<qint64>, sentMs);

    PollTicks ticks(intervalMs * Ms);
    QVector<qint64> sent;
    for (const qint64 end : exchangesEndMs) {
        const qint64 at = ticks.nextAt(end * Ms);
        QVERIFY(ticks.onTime(std::max(at, end * Ms)));
        sent << at / Ms;
        ticks.taken(std::max(at, end * Ms));
    }
    QCOMPARE(sent, sentMs);
}

void TestPollTicks::heldUpPastTheTick_data()
{
    QTest::addColumn<qint64>("wokeMs"); // the wait for the 100 ms tick ended then
    QTest::addColumn<bool>("onTime");
    QTest::addColumn<qint64>("thenMs"); // the tick the request goes at

    QTest::newRow("at the tick") << 100ll << true << 100ll;
    QTest::newRow("within the allowance") << 102ll << true << 100ll;
    QTest::newRow("just past it") << 104ll << false << 150ll;
    QTest::newRow("a stop of 300 ms") << 410ll << false << 450ll;
    QTest::newRow("woke on a later tick") << 300ll << false << 300ll;
}

// The wait for a tick ended late (SIGSTOP, a busy machine): the request does not go late, so
// close to the tick after.
void TestPollTicks::heldUpPastTheTick()
{
    QFETCH(qint64, wokeMs);
    QFETCH(bool, onTime);
    QFETCH(qint64, thenMs);

    PollTicks ticks(50 * Ms);
    ticks.nextAt(0);
    ticks.taken(0);
    ticks.nextAt(0);
    ticks.taken(50 * Ms);
    QCOMPARE(ticks.nextAt(60 * Ms), 100 * Ms);
    QCOMPARE(ticks.onTime(wokeMs * Ms), onTime);
    QCOMPARE(ticks.nextAt(wokeMs * Ms), thenMs * Ms);
}

// Whatever the lateness of the waits and the exchanges, two requests are never closer than the
// interval less the allowance.
void TestPollTicks::neverTwoWithinAnInterval()
{
    constexpr qint64 Interval = 50 * Ms;
    constexpr qint64 Allowance = 2'500'000; // a twentieth of the interval
    PollTicks ticks(Interval);
    quint32 state = 12345;
    const auto random = [&](qint64 below) {
        state = state * 1103515245u + 12345u;
        return qint64((state >> 8) % quint32(below));
    };
    qint64 now = 0;
    qint64 last = -Interval;
    for (int i = 0; i < 10000; ++i) {
        now = std::max(now, ticks.nextAt(now));
        // The wait overshoots, now and then by a stop of up to 400 ms.
        now += random(10) == 0 ? random(400 * Ms) : random(Allowance * 2);
        if (!ticks.onTime(now))
            now = std::max(now, ticks.nextAt(now)) + random(Allowance);
        // Now and then held up once more between the wait and the send.
        if (random(20) == 0)
            now += random(Interval);
        QVERIFY2(now - last >= Interval - Allowance, qPrintable(QString::number(i)));
        last = now;
        ticks.taken(now);
        // The exchange, up to three intervals.
        now += random(3 * Interval);
    }
}

void TestPollTicks::skipThrough_data()
{
    QTest::addColumn<qint64>("untilMs");
    QTest::addColumn<qint64>("nextMs"); // after the request at 0, the exchange ended at 30

    QTest::newRow("nothing to skip") << 20ll << 50ll;
    QTest::newRow("through a tick") << 50ll << 100ll;
    QTest::newRow("between ticks") << 150ll << 200ll;
    QTest::newRow("just before a tick") << 199ll << 200ll;
}

// After an answer that did not come the next request waits until a late one would have come.
void TestPollTicks::skipThrough()
{
    QFETCH(qint64, untilMs);
    QFETCH(qint64, nextMs);

    PollTicks ticks(50 * Ms);
    QCOMPARE(ticks.nextAt(0), 0ll);
    ticks.taken(0);
    ticks.skipThrough(untilMs * Ms);
    QCOMPARE(ticks.nextAt(30 * Ms), nextMs * Ms);
}

void TestPollTicks::sentLateAfterTheWait_data()
{
    QTest::addColumn<qint64>("sentMs"); // the request of the tick at 50
    QTest::addColumn<qint64>("nextMs");

    QTest::newRow("on time") << 50ll << 100ll;
    QTest::newRow("within the allowance") << 52ll << 100ll;
    QTest::newRow("held up 10 ms") << 60ll << 150ll;
    QTest::newRow("held up 71 ms") << 121ll << 200ll;
}

// The program was held up between its wait and its send: the next tick keeps an interval.
void TestPollTicks::sentLateAfterTheWait()
{
    QFETCH(qint64, sentMs);
    QFETCH(qint64, nextMs);

    PollTicks ticks(50 * Ms);
    ticks.taken(0);
    QCOMPARE(ticks.nextAt(20 * Ms), 50 * Ms);
    QVERIFY(ticks.onTime(50 * Ms));
    ticks.taken(sentMs * Ms);
    QCOMPARE(ticks.nextAt(sentMs * Ms), nextMs * Ms);
}

QTEST_APPLESS_MAIN(TestPollTicks)
#include "tst_poll_ticks.moc"
