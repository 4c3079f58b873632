// The poll cycle's transition table, row by row, with no window and no port.

#include "device/poll_decision.h"

#include <QtTest>

Q_DECLARE_METATYPE(PollRequest)
Q_DECLARE_METATYPE(AnswerOutcome)

class TestPollDecision : public QObject
{
    Q_OBJECT

private slots:
    void nextRequest_data();
    void nextRequest();
};

void TestPollDecision::nextRequest_data()
{
    QTest::addColumn<PollRequest>("last");
    QTest::addColumn<AnswerOutcome>("outcome");
    QTest::addColumn<PollRequest>("pending");
    QTest::addColumn<int>("model");
    QTest::addColumn<PollRequest>("expected");

    using O = AnswerOutcome;
    const int a = ModelA;
    const int b = ModelB;
    // clang-format off
    // Nothing awaited: the first step, or the step after a settings write dropped the answer.
    QTest::newRow("first step")                    << NoRequest << O::NotAwaited << NoRequest      << a << ReadCoordinates;
    QTest::newRow("first step, search, A")         << NoRequest << O::NotAwaited << StartRefSearch << a << StartRefSearch;
    QTest::newRow("first step, search, B dropped") << NoRequest << O::NotAwaited << StartRefSearch << b << ReadCoordinates;
    // The usual cycle: ЗЕМРА-А alternates coordinates and reference-mark state, ЗЕМРА-Б reads
    // coordinates only.
    QTest::newRow("coordinates answered, A")       << ReadCoordinates  << O::Framed << NoRequest << a << ReadRefMarkState;
    QTest::newRow("coordinates answered, B")       << ReadCoordinates  << O::Framed << NoRequest << b << ReadCoordinates;
    QTest::newRow("mark state answered, A")        << ReadRefMarkState << O::Framed << NoRequest << a << ReadCoordinates;
    // A missing answer repeats the coordinates, never the reference-mark state.
    QTest::newRow("coordinates missing, A")        << ReadCoordinates  << O::Missing << NoRequest << a << ReadCoordinates;
    QTest::newRow("mark state missing, A")         << ReadRefMarkState << O::Missing << NoRequest << a << ReadCoordinates;
    // A search asked for replaces the usual choice once, for ЗЕМРА-А only.
    QTest::newRow("search after coordinates, A")   << ReadCoordinates  << O::Framed  << StartRefSearch << a << StartRefSearch;
    QTest::newRow("search after missing, A")       << ReadCoordinates  << O::Missing << StartRefSearch << a << StartRefSearch;
    QTest::newRow("search after mark state, A")    << ReadRefMarkState << O::Framed  << StartRefSearch << a << StartRefSearch;
    QTest::newRow("search, model now B")           << ReadCoordinates  << O::Framed  << StartRefSearch << b << ReadCoordinates;
    QTest::newRow("search after missing, now B")   << ReadRefMarkState << O::Missing << StartRefSearch << b << ReadCoordinates;
    // After the search: an intact answer ends it (a second press meanwhile is dropped); a
    // missing one lets a second press ask again.
    QTest::newRow("search answered")               << StartRefSearch << O::Framed  << NoRequest      << a << ReadCoordinates;
    QTest::newRow("search answered, pressed again")<< StartRefSearch << O::Framed  << StartRefSearch << a << ReadCoordinates;
    QTest::newRow("search missing")                << StartRefSearch << O::Missing << NoRequest      << a << ReadCoordinates;
    QTest::newRow("search missing, pressed again") << StartRefSearch << O::Missing << StartRefSearch << a << StartRefSearch;
    QTest::newRow("search missing, again, now B")  << StartRefSearch << O::Missing << StartRefSearch << b << ReadCoordinates;
    // clang-format on
}

void TestPollDecision::nextRequest()
{
    QFETCH(PollRequest, last);
    QFETCH(AnswerOutcome, outcome);
    QFETCH(PollRequest, pending);
    QFETCH(int, model);
    QFETCH(PollRequest, expected);

    QCOMPARE(nextPollRequest(last, outcome, pending, model), expected);
}

QTEST_APPLESS_MAIN(TestPollDecision)
#include "tst_poll_decision.moc"
