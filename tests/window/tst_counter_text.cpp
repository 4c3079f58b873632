// The counter labels' text: exactly what tr(format).arg(n) writes, built in place, and with no
// heap call once its two buffers exist.

#include "app/countertext.h"
#include "heapcount.h"

#include <QLabel>
#include <QtTest>

#include <limits>

namespace {

// Heap calls made by f, counted by the program's allocator hooks (heapcount.h).
template <typename F> long heapCallsOf(F f)
{
    const std::uint64_t before = heapcount::calls();
    f();
    return long(heapcount::calls() - before);
}

const QString packetFormat = QStringLiteral("Всего пакетов: %1");

} // namespace

// The cases that count heap calls, in a build whose allocator the hooks replace.
#define SKIP_WITHOUT_HEAP_HOOKS()                                                                  \
    do {                                                                                           \
        if (!heapcount::active())                                                                  \
            QSKIP("AddressSanitizer replaces the allocator: heap calls are not counted here");     \
    } while (false)

class TestCounterText : public QObject
{
    Q_OBJECT

private slots:
    void hookCountsHeapCalls();
    void textAsArgWritesIt_data();
    void textAsArgWritesIt();
    void noHeapCallPerStep();
    void labelSetOnlyWhenCountChanges();
};

void TestCounterText::hookCountsHeapCalls()
{
    SKIP_WITHOUT_HEAP_HOOKS();
    // The measuring tool itself: an allocation and a free are two calls.
    QVERIFY(heapCallsOf([] { QString s = QString::number(123456789); }) >= 2);
}

void TestCounterText::textAsArgWritesIt_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<qint32>>("counts");

    // Counts in the order a label passes through them: the number grows and shrinks in
    // place, so a digit left over from a longer number would show.
    const QList<qint32> counts{0,  1,
                               9,  10,
                               99, 100,
                               7,  12345,
                               -1, -10,
                               0,  std::numeric_limits<qint32>::max(),
                               5,  std::numeric_limits<qint32>::min(),
                               42};
    QTest::newRow("packets") << packetFormat << counts;
    QTest::newRow("errors") << QStringLiteral("Из них с ошибкой: %1") << counts;
    QTest::newRow("number first, text after") << QStringLiteral("%1 пакетов") << counts;
    QTest::newRow("number alone") << QStringLiteral("%1") << counts;
    QTest::newRow("no place for the number") << QStringLiteral("Пакеты") << counts;
}

void TestCounterText::textAsArgWritesIt()
{
    QFETCH(QString, format);
    QFETCH(QList<qint32>, counts);

    CounterText counter(format);
    for (const qint32 n : counts) {
        QString expected = format;
        if (format.contains(QLatin1String("%1")))
            expected = format.arg(n);
        QCOMPARE(counter.text(n), expected);
    }
}

void TestCounterText::noHeapCallPerStep()
{
    SKIP_WITHOUT_HEAP_HOOKS();
    CounterText counter(packetFormat);
    // The label shares the text it was last given, as QLabel::setText keeps it.
    QString shown = counter.text(1);
    shown = counter.text(2);

    const long calls = heapCallsOf([&] {
        for (qint32 n = 3; n < 100000; n += 997)
            shown = counter.text(n);
    });
    QCOMPARE(calls, 0L);
    QCOMPARE(shown, packetFormat.arg(99703));

    // A text built with arg() at every step, as a contrast: the hook sees it.
    QVERIFY(heapCallsOf([&] { shown = packetFormat.arg(99704); }) > 0);
}

void TestCounterText::labelSetOnlyWhenCountChanges()
{
    QLabel label(QStringLiteral("Из них с ошибкой:"));
    CounterText counter(QStringLiteral("Из них с ошибкой: %1"));
    counter.show(&label, 0);
    QCOMPARE(label.text(), QStringLiteral("Из них с ошибкой: 0"));

    // The same count again: the label is not touched (a text set by hand stays).
    label.setText(QStringLiteral("marker"));
    counter.show(&label, 0);
    QCOMPARE(label.text(), QStringLiteral("marker"));

    counter.show(&label, 3);
    QCOMPARE(label.text(), QStringLiteral("Из них с ошибкой: 3"));
    counter.show(&label, 4);
    counter.show(&label, 5);
    QCOMPARE(label.text(), QStringLiteral("Из них с ошибкой: 5"));
}

QTEST_MAIN(TestCounterText)
#include "tst_counter_text.moc"
