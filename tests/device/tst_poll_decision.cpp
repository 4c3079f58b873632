// The poll cycle's transition table, row by row, with no window and no port; and what read
// and watch say of -m from the reference-mark read.

#include "device/frames.h"
#include "device/model_evidence.h"
#include "device/poll_decision.h"

#include <QtTest>

Q_DECLARE_METATYPE(PollRequest)
Q_DECLARE_METATYPE(AnswerOutcome)
Q_DECLARE_METATYPE(RefMarkReadOutcome)
Q_DECLARE_METATYPE(ModelCheck)

class TestPollDecision : public QObject
{
    Q_OBJECT

private slots:
    void nextRequest_data();
    void nextRequest();
    void modelCheck_data();
    void modelCheck();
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

void TestPollDecision::modelCheck_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<RefMarkReadOutcome>("outcome");
    QTest::addColumn<ModelCheck>("expected");

    using R = RefMarkReadOutcome;
    using C = ModelCheck;
    const int a = ModelA;
    const int b = ModelB;
    // clang-format off
    // Only a captured mark is ЗЕМРА-А's alone; a refusal or silence is never a ЗЕМРА-А's.
    QTest::newRow("A, captured")     << a << R::Captured    << C::Agrees;
    QTest::newRow("A, not captured") << a << R::NotCaptured << C::Agrees;
    QTest::newRow("A, refused")      << a << R::Refused     << C::Contradicts;
    QTest::newRow("A, silent")       << a << R::Silent      << C::Contradicts;
    QTest::newRow("A, unclear")      << a << R::Unclear     << C::Agrees;
    QTest::newRow("B, captured")     << b << R::Captured    << C::Contradicts;
    // A ЗЕМРА-А answers so; what a ЗЕМРА-Б answers is not specified: it cannot be told.
    QTest::newRow("B, not captured") << b << R::NotCaptured << C::Unchecked;
    QTest::newRow("B, unclear")      << b << R::Unclear     << C::Unchecked;
    QTest::newRow("B, refused")      << b << R::Refused     << C::Agrees;
    QTest::newRow("B, silent")       << b << R::Silent      << C::Agrees;
    // clang-format on
}

void TestPollDecision::modelCheck()
{
    QFETCH(int, model);
    QFETCH(RefMarkReadOutcome, outcome);
    QFETCH(ModelCheck, expected);

    QCOMPARE(checkModel(model, outcome), expected);
}

QTEST_APPLESS_MAIN(TestPollDecision)
#include "tst_poll_decision.moc"
