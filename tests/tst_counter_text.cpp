// The counter labels' text: exactly what tr(format).arg(n) writes, built in place, and with no
// heap call once its two buffers exist.

#include "app/countertext.h"

#include <QLabel>
#include <QtTest>

#include <atomic>
#include <limits>

// AddressSanitizer brings an allocator of its own, which these hooks would bypass: in the
// sanitizer build the heap calls are not counted, and the two cases that count them skip.
#if defined(__SANITIZE_ADDRESS__)
#define ZEMRA_HEAP_HOOKS 0
#else
#define ZEMRA_HEAP_HOOKS 1
#endif

// This program's own allocator hooks: they count the heap calls made while `counting` is set,
// then hand on to glibc's allocator.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> heapCalls{0};

// Heap calls made by f.
template <typename F> long heapCallsOf(F f)
{
    heapCalls = 0;
    counting = true;
    f();
    counting = false;
    return heapCalls;
}

const QString packetFormat = QStringLiteral("Всего пакетов: %1");

} // namespace

#if ZEMRA_HEAP_HOOKS
namespace {
void countCall()
{
    if (counting.load(std::memory_order_relaxed))
        heapCalls.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void *malloc(std::size_t size)
{
    countCall();
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size)
{
    countCall();
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, std::size_t size)
{
    countCall();
    return __libc_realloc(pointer, size);
}
void *memalign(std::size_t alignment, std::size_t size)
{
    countCall();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **out, std::size_t alignment, std::size_t size)
{
    countCall();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : ENOMEM;
}
void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    countCall();
    return __libc_memalign(alignment, size);
}
void free(void *pointer)
{
    if (pointer)
        countCall();
    __libc_free(pointer);
}
}
#endif

// The cases that count heap calls, in a build whose allocator the hooks replace.
#define SKIP_WITHOUT_HEAP_HOOKS()                                                                  \
    do {                                                                                           \
        if (!ZEMRA_HEAP_HOOKS)                                                                     \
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
