// The whole program against a device on a line that keeps its real timing: zemra-sim paces
// every byte at the baud rate and answers after a turnaround, so an answer can still be on
// its way when the next poll step reads it. Most technicians reach the device through a USB
// adapter, which hands the bytes over in chunks when its latency timer fires, and some
// adapters echo every request: the simulator plays that end of the line too.

#include "prerequisite.h"
#include "ptypair.h"
#include "simanswers.h"
#include "simprocess.h"
#include "testmain.h"
#include "windowdriver.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSpinBox>

#include <algorithm>
#include <memory>

#include <sched.h>

namespace {

// A paced device on a pair of pseudo-terminals and the window that polls it, opening its end
// by path. Members go in reverse: the window closes its port before the simulator and the
// line go.
struct PacedBench
{
    PtyPair pair;
    SimProcess sim;
    WindowDriver ui;
};

} // namespace

class TestWindowPaced : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAtLineSpeed_data();
    void answersAtLineSpeed();
    void stallCostsOnlyItsAnswer_data();
    void stallCostsOnlyItsAnswer();
};

void TestWindowPaced::initTestCase()
{
    // The line between the simulator and the program runs through pseudo-terminals and
    // socat, ordinary processes and kernel work: on a busy machine they can hold a byte up.
    // Real-time scheduling, which socat and the simulator inherit, keeps the line's timing
    // close to a real one; without root the test runs as well as the load allows.
    sched_param priority{};
    priority.sched_priority = 10;
    if (sched_setscheduler(0, SCHED_FIFO, &priority) != 0)
        qWarning("no real-time scheduling: a busy machine may stretch the line's timing");
}

void TestWindowPaced::answersAtLineSpeed_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("turnaroundMs");
    QTest::addColumn<int>("latencyMs"); // the adapter's latency timer, 0 for a bare UART
    QTest::addColumn<bool>("echo");     // the adapter hands every request back

    // 8N2: a read request takes 8 characters, a coordinates answer 17 and a reference-mark
    // answer 6. At 9600 baud a character takes 1.15 ms: with a 30 ms turnaround the
    // coordinates answer runs from 39 to 59 ms after the request, across the next tick.
    QTest::newRow("ЗЕМРА-А, 9600, answer across the tick") << "A" << 9600 << 50 << 30 << 0 << false;
    QTest::newRow("ЗЕМРА-Б, 9600, answer across the tick") << "B" << 9600 << 50 << 30 << 0 << false;
    // 19200: request 4.6 ms, 20 ms turnaround, coordinates answer 9.7 ms, to 34 ms.
    QTest::newRow("ЗЕМРА-А, 19200, answer before the tick")
        << "A" << 19200 << 50 << 20 << 0 << false;
    // Done 39 ms after the request: whole when the next step reads it.
    QTest::newRow("ЗЕМРА-А, 9600, answer before the tick")
        << "A" << 9600 << 100 << 10 << 0 << false;

    // Behind an adapter with FTDI's default 16 ms latency the answer comes in up to three
    // chunks, the last up to 16 ms after its last byte crossed the line: at 20 ms turnaround
    // 64 ms after the request, well past the next tick.
    for (const int turnaround : {2, 10, 15, 20}) {
        for (const char *model : {"A", "B"}) {
            const QString name = QStringLiteral("%1, 9600, 16 ms adapter, turnaround %2")
                                     .arg(QString::fromUtf8(*model == 'A' ? "ЗЕМРА-А" : "ЗЕМРА-Б"))
                                     .arg(turnaround);
            QTest::newRow(qPrintable(name)) << model << 9600 << 50 << turnaround << 16 << false;
        }
    }
    QTest::newRow("ЗЕМРА-А, 19200, 16 ms adapter, turnaround 15")
        << "A" << 19200 << 50 << 15 << 16 << false;
    QTest::newRow("ЗЕМРА-Б, 19200, 16 ms adapter, turnaround 15")
        << "B" << 19200 << 50 << 15 << 16 << false;

    // The echo of each request arrives ahead of its answer.
    QTest::newRow("ЗЕМРА-А, echo, 50 ms") << "A" << 9600 << 50 << 2 << 0 << true;
    QTest::newRow("ЗЕМРА-Б, echo, 50 ms") << "B" << 9600 << 50 << 2 << 0 << true;
    QTest::newRow("ЗЕМРА-А, echo, 100 ms") << "A" << 9600 << 100 << 2 << 0 << true;
    QTest::newRow("ЗЕМРА-Б, echo, 100 ms") << "B" << 9600 << 100 << 2 << 0 << true;
    QTest::newRow("ЗЕМРА-А, echo, 16 ms adapter") << "A" << 9600 << 50 << 10 << 16 << true;
    QTest::newRow("ЗЕМРА-Б, echo, 16 ms adapter, 19200") << "B" << 19200 << 50 << 10 << 16 << true;
}

namespace {

// What one polling run saw: empty when all was right, else what went wrong.
QString pollRun(const QString &model, int baud, int intervalMs, int turnaroundMs, int latencyMs,
                bool echo)
{
    auto holder = std::make_unique<PacedBench>();
    PacedBench &bench = *holder;
    if (!bench.pair.isValid())
        return bench.pair.errorString();
    // Values whose halves differ, so that an answer put together wrongly shows.
    QStringList options{"--pace",
                        "--turnaround",
                        QString::number(turnaroundMs),
                        "--baud",
                        QString::number(baud),
                        "--model",
                        model,
                        "--fixed",
                        "--absolute",
                        "-2",
                        "--relative",
                        "305419896",
                        "--ref-mark",
                        "-65537"};
    if (latencyMs > 0)
        options << "--adapter-latency" << QString::number(latencyMs);
    if (echo)
        options << "--echo";
    if (!bench.sim.start(bench.pair.pathB(), options))
        return bench.sim.errorString();

    WindowDriver &ui = bench.ui;
    if (baud != 9600) {
        ui.widget<QCheckBox>("AutoSettings_ChkBx")->setChecked(false);
        ui.widget<QSpinBox>("ComSpeed_SpnBx")->setValue(baud);
    }
    if (!ui.connectToPath(bench.pair.slavePathA()))
        return QStringLiteral("the window did not connect");
    const bool modelA = model == QLatin1String("A");
    ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(modelA ? 0 : 1);
    ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(intervalMs);
    ui.click("WorkMode_Btn");
    const QDeadlineTimer deadline(15000);
    while (ui.packets() < 30 && !deadline.hasExpired())
        QTest::qWait(20);
    ui.click("ConfigMode_Btn");

    // The device answered every request correctly, and so the program counts no error.
    const QStringList requests = bench.sim.requests();
    if (requests.isEmpty() || requests.filter(QStringLiteral("-> answer ")) != requests)
        return QStringLiteral("the device logged:\n") + requests.join('\n');
    if (ui.errors() != 0)
        return QStringLiteral("%1 of %2 packets counted as errors; the device logged:\n%3")
            .arg(ui.errors())
            .arg(ui.packets())
            .arg(requests.join('\n'));
    if (ui.lcd("Show_Abs_LcdNmb") != -2 || ui.lcd("Show_Otn_Lcd_Nmb") != 305419896 ||
        ui.lcd("Show_Ref_Nmb") != -65537)
        return QStringLiteral("wrong values shown");
    // With ЗЕМРА-А every accepted coordinates answer is followed by the reference-mark read;
    // a coordinates answer taken for bad would repeat the coordinates read.
    const QStringList sent = bench.sim.functions();
    for (int i = 0; i < sent.size(); ++i)
        if (sent.at(i) != (modelA && i % 2 ? QLatin1String("01") : QLatin1String("03")))
            return QStringLiteral("requests out of turn: ") + sent.join(' ');
    return {};
}

} // namespace

void TestWindowPaced::answersAtLineSpeed()
{
    QFETCH(QString, model);
    QFETCH(int, baud);
    QFETCH(int, intervalMs);
    QFETCH(int, turnaroundMs);

    QFETCH(int, latencyMs);
    QFETCH(bool, echo);

    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(),
                  QStringLiteral("no simulator in this build (ZEMRA_SIM is empty)"));
    // Every run must be clean: the program reads an answer whole however the line or the
    // kernel holds its bytes up, so a late byte costs time, not an error.
    const QString failure = pollRun(model, baud, intervalMs, turnaroundMs, latencyMs, echo);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestWindowPaced::stallCostsOnlyItsAnswer_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("late"); // the simulator's WHEN of its delay fault
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("cost"); // errors and older answers taken, per late answer, at most

    // At 50 ms polls a 150 ms late answer misses its step and comes while the request after
    // it waits for the next tick: one error. With ЗЕМРА-А every 20th request is the
    // reference-mark read; every 19th is that and the coordinates read in turn, whose late
    // answer has the form of the next request's.
    QTest::newRow("ЗЕМРА-А, every 20th 150 ms late") << "A"
                                                     << "1/20" << 150 << 2;
    QTest::newRow("ЗЕМРА-А, every 19th 150 ms late") << "A"
                                                     << "1/19" << 150 << 2;
    QTest::newRow("ЗЕМРА-Б, every 20th 150 ms late") << "B"
                                                     << "1/20" << 150 << 2;
    // 250 ms: the request after the missed answer reaches the device while it is still
    // stalled, and the device answers it after the late one. The polls until it has caught up
    // take the answer before their own (ЗЕМРА-А rejects it, ЗЕМРА-Б cannot tell it): the
    // stall costs no more than the five ticks it spans, its own and the one after.
    QTest::newRow("ЗЕМРА-А, every 20th 250 ms late") << "A"
                                                     << "1/20" << 250 << 7;
    QTest::newRow("ЗЕМРА-Б, every 20th 250 ms late") << "B"
                                                     << "1/20" << 250 << 7;
}

// A device that stalls now and then, behind a 16 ms adapter at 50 ms polls: a stall costs
// only the polls it spans, and no answer is taken that had reached the port before the
// request it is taken for was sent.
void TestWindowPaced::stallCostsOnlyItsAnswer()
{
    QFETCH(QString, model);
    QFETCH(QString, late);
    QFETCH(int, delayMs);
    QFETCH(int, cost);
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(),
                  QStringLiteral("no simulator in this build (ZEMRA_SIM is empty)"));

    const PacedLine line{9600, 2, 16};
    PacedBench bench;
    QVERIFY2(bench.pair.isValid(), qPrintable(bench.pair.errorString()));
    // The coordinates move 1000 counts a second: every answer tells its request apart.
    QVERIFY2(bench.sim.start(bench.pair.pathB(),
                             {"--pace", "--turnaround", QString::number(line.turnaroundMs),
                              "--adapter-latency", QString::number(line.adapterLatencyMs),
                              "--model", model, "--speed", "1000", "--delay", late, "--delay-ms",
                              QString::number(delayMs)}),
             qPrintable(bench.sim.errorString()));
    WindowDriver &ui = bench.ui;
    QVERIFY(ui.connectToPath(bench.pair.slavePathA()));
    ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(model == QLatin1String("A") ? 0 : 1);
    ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(50);

    // After every step the event loop waits again: what the step showed is read there. A
    // coordinates answer accepted by the step that sent request p answers request p - 1.
    struct Taken
    {
        int request;
        int absolute;
    };
    QVector<Taken> taken;
    int packets = 0;
    int absolute = ui.lcd("Show_Abs_LcdNmb");
    const auto look = [&] {
        const int p = ui.packets();
        const int v = ui.lcd("Show_Abs_LcdNmb");
        if (p == packets + 1 && v != absolute)
            taken.append({p - 1, v});
        packets = p;
        absolute = v;
    };
    const QMetaObject::Connection looking = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, look);
    ui.click("WorkMode_Btn");
    // Six stalls, and ten requests past the last; each request takes a tick or two.
    constexpr int Stalls = 6;
    const int period = late.section(QLatin1Char('/'), 1).toInt();
    const int enough = Stalls * period + 10;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (ui.packets() >= enough)
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(3 * 2 * enough * 50, &loop, &QEventLoop::quit);
    loop.exec();
    ui.click("ConfigMode_Btn");
    QObject::disconnect(looking);
    QVERIFY2(ui.packets() >= enough, qPrintable(QString::number(ui.packets())));

    const QStringList requests = settledRequests(bench.sim);
    const QVector<SimAnswer> answers = simAnswers(requests);
    const int stalls = ui.packets() / period;
    int older = 0;
    QString stale;
    for (const Taken &t : taken) {
        if (stale.isEmpty())
            stale = staleAnswerTaken(answers, t.request, t.absolute, line, 10, 50);
        older += std::none_of(answers.cbegin(), answers.cend(), [&](const SimAnswer &a) {
            return a.n == t.request && a.absolute == t.absolute;
        });
    }
    const QString seen = QStringLiteral("%1 errors and %2 older answers taken in %3 packets, %4 "
                                        "stalls")
                             .arg(ui.errors())
                             .arg(older)
                             .arg(ui.packets())
                             .arg(stalls);
    qInfo("%s", qPrintable(seen));
    const bool stalled = requests.filter(QStringLiteral("fault delay")).size() >= stalls;
    const bool shown = taken.size() >= ui.packets() / 4;
    // Each late answer misses its step; the rest answer on time.
    const bool cheap = ui.errors() >= stalls - 1 && ui.errors() + older <= cost * stalls;
    if (!stalled || !shown || !stale.isEmpty() || !cheap)
        for (const QString &request : requests)
            qInfo("%s", qPrintable(request));
    QVERIFY2(stalled, qPrintable(seen));
    QVERIFY2(shown, qPrintable(QStringLiteral("%1 coordinates shown: ").arg(taken.size()) + seen));
    QVERIFY2(stale.isEmpty(), qPrintable(stale));
    QVERIFY2(cheap, qPrintable(QStringLiteral("a stall cost more than %1: ").arg(cost) + seen));
}

ZEMRA_TEST_MAIN_WIDGETS(TestWindowPaced)
#include "tst_window_paced.moc"
