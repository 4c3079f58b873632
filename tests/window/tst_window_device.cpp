// The whole program against a device: the real main window, driven through its widgets,
// polls zemra-sim over a pair of pseudo-terminals, opening its end by path. The cases of the
// port list use a virtual serial port instead, which the window lists like a USB adapter and
// opens by row.

#include "cputime.h"
#include "linesettings.h"
#include "linkonport.h"
#include "pseudoterminal.h"
#include "ptypair.h"
#include "simprocess.h"
#include "testmain.h"
#include "windowdriver.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLCDNumber>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>

#include <sys/mount.h>

#include <memory>

namespace {

constexpr int StepTimeoutMs = 5000;

// A device at the far end of a line and the window that talks to it. The line is a pair of
// pseudo-terminals that the window opens by path; listed, it is a virtual port that the window
// finds in its port list and opens by row (root only). Members go in reverse: the window
// closes its port before the simulator and the line go.
struct Bench
{
    explicit Bench(bool listed)
        : pair(listed ? nullptr : std::make_unique<PtyPair>()),
          vport(listed ? std::make_unique<VirtualSerialPort>() : nullptr)
    {
    }

    std::unique_ptr<PtyPair> pair;
    // Made before the window, whose first port list must show it.
    std::unique_ptr<VirtualSerialPort> vport;
    SimProcess sim;
    WindowDriver ui;

    bool isValid() const { return vport ? vport->isValid() : pair && pair->isValid(); }
    QString errorString() const
    {
        if (vport)
            return vport->errorString();
        return pair ? pair->errorString() : QStringLiteral("unplugged");
    }
    QString peerPath() const { return vport ? vport->peerPath() : pair->pathB(); }
    bool startSim(const QStringList &options) { return sim.start(peerPath(), options); }
    bool connect()
    {
        return vport ? ui.connectTo(vport->listedName()) : ui.connectToPath(pair->slavePathA());
    }
    // Drops what arrived at the window's end while its port was closed.
    void dropInput()
    {
        if (vport)
            vport->dropInput();
        else
            pair->dropInputA();
    }
    // The adapter pulled out (the line ends under the open port) and plugged in again.
    void unplug()
    {
        if (vport)
            vport->unplug();
        else
            pair.reset();
    }
    bool replug()
    {
        if (vport)
            return vport->replug();
        pair = std::make_unique<PtyPair>();
        return pair->isValid();
    }
    // What the window has set on its end of the line, read from the kernel.
    LineSettings lineSettings() const
    {
        return vport ? lineSettingsOf(vport->devicePath()) : pair->lineSettingsA();
    }

    // Picks the model and the poll interval and switches to work mode.
    void startPolling(int modelIndex, int intervalMs)
    {
        ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(modelIndex);
        ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(intervalMs);
        ui.click("WorkMode_Btn");
    }
};

// Waits until the window has counted at least n packets.
#define WAIT_FOR_PACKETS(bench, n)                                                                 \
    QTRY_VERIFY_WITH_TIMEOUT((bench).ui.packets() >= (n), StepTimeoutMs)

#define MAKE_BENCH_ON(name, listed, ...) MAKE_BENCH_WITH(name, listed, QStringList({__VA_ARGS__}))

// The same with the simulator's options as one QStringList.
#define MAKE_BENCH_WITH(name, listed, simOptions)                                                  \
    if (listed)                                                                                    \
        ZEMRA_SKIP_WITHOUT_VIRTUAL_PORTS();                                                        \
    ZEMRA_REQUIRE(!SimProcess::executable().isEmpty(),                                             \
                  QStringLiteral("no simulator in this build (ZEMRA_SIM is empty)"));              \
    auto name##Holder = std::make_unique<Bench>(listed);                                           \
    Bench &name = *name##Holder;                                                                   \
    QVERIFY2(name.isValid(), qPrintable(name.errorString()));                                      \
    QVERIFY2(name.startSim(simOptions), qPrintable(name.sim.errorString()));                       \
    QVERIFY(name.connect())

// A bench on a line that the window opens by path: needs no root.
#define MAKE_BENCH(name, ...) MAKE_BENCH_ON(name, false, __VA_ARGS__)

// Waits for the one message box of the settings confirmation and checks what it said.
#define EXPECT_ONE_BOX(watcher, boxTitle, boxText, boxIcon)                                        \
    do {                                                                                           \
        QTRY_COMPARE_WITH_TIMEOUT((watcher).boxes.size(), 1, StepTimeoutMs);                       \
        QCOMPARE((watcher).boxes.first().title, QStringLiteral(boxTitle));                         \
        QCOMPARE((watcher).boxes.first().text, QStringLiteral(boxText));                           \
        QCOMPARE((watcher).boxes.first().icon, boxIcon);                                           \
    } while (false)

// Function codes of the requests the device logged, from request index `from` on.
QStringList functionsFrom(SimProcess &sim, int from)
{
    return sim.functions().mid(from);
}

} // namespace

class TestWindowDevice : public QObject
{
    Q_OBJECT

private slots:
    void startState();
    void firstStepInWorkMode();
    void pollsTheModel_data();
    void pollsTheModel();
    void silentDevice();
    void badAnswers_data();
    void badAnswers();
    void strayBytesAroundTheAnswer_data();
    void strayBytesAroundTheAnswer();
    void lateAnswerDroppedBeforeTheNextRequest();
    void referenceMarkSearch();
    void settingsWriteConfirmed_data();
    void settingsWriteConfirmed();
    void settingsWriteUnanswered();
    void settingsWriteWithNoPortThenWork();
    void searchDroppedWhenTheModelChanges();
    void counterReset();
    void disconnectAndReconnect();
    void adapterPulledOut_data();
    void adapterPulledOut();
    void lineChangeWhileConnected();
    void pollIntervalWhilePolling();
    void portList();
    void autoFillOff();
};

void TestWindowDevice::startState()
{
    ZEMRA_SKIP_WITHOUT_VIRTUAL_PORTS();
    VirtualSerialPort vport;
    QVERIFY2(vport.isValid(), qPrintable(vport.errorString()));
    WindowDriver ui;

    QCOMPARE(ui.widget<QStackedWidget>("MainFrame_StcWdg")->currentIndex(), 0);
    QCOMPARE(ui.widget<QSpinBox>("DeviceAddress_SpnBx")->value(), 1);
    QCOMPARE(ui.widget<QSpinBox>("ComSpeed_SpnBx")->value(), 9600);
    QCOMPARE(ui.widget<QComboBox>("Parity_CmbBx")->currentIndex(), 0);
    QCOMPARE(ui.widget<QComboBox>("StopBits_CmbBx")->currentIndex(), 1);
    QCOMPARE(ui.text("ComDeviceDisConnect_Btn"), QStringLiteral("Подключить"));
    QVERIFY(ui.selectPort(vport.listedName()));

    // Connected in configuration mode, nothing is polled: the peer hears nothing.
    SerialPeer peer(vport.peerPath());
    QVERIFY(ui.connectTo(vport.listedName()));
    QCOMPARE(peer.read(1, 400), QByteArray());
    QCOMPARE(ui.packets(), -1);
}

void TestWindowDevice::firstStepInWorkMode()
{
    MAKE_BENCH(bench, "--model", "A", "--fixed");
    bench.ui.click("WorkMode_Btn");
    QCOMPARE(bench.ui.widget<QStackedWidget>("MainFrame_StcWdg")->currentIndex(), 1);

    // The first step has no answer to read: one packet, no error, a coordinates request.
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui.text("AllPacketCntr_Txt"),
                              QStringLiteral("Всего пакетов: 1"), StepTimeoutMs);
    QCOMPARE(bench.ui.text("ErrorPacketCntr_Txt"), QStringLiteral("Из них с ошибкой: 0"));
    QVERIFY(!bench.sim.waitForLine(QStringLiteral("req ")).isEmpty());
    QCOMPARE(bench.sim.functions().value(0), QStringLiteral("03"));
}

void TestWindowDevice::pollsTheModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<QStringList>("cycle");

    QTest::newRow("ЗЕМРА-А: coordinates and reference mark alternate")
        << "A" << 0 << QStringList{"03", "01"};
    QTest::newRow("ЗЕМРА-Б: coordinates only") << "B" << 1 << QStringList{"03"};
}

void TestWindowDevice::pollsTheModel()
{
    QFETCH(QString, model);
    QFETCH(int, modelIndex);
    QFETCH(QStringList, cycle);

    // Values whose halves differ, so a wrong register order shows.
    MAKE_BENCH(bench, "--model", model, "--fixed", "--absolute", "-2", "--relative", "305419896",
               "--ref-mark", "-65537");
    // Coming from the other model: only ЗЕМРА-А captures a reference mark, only ЗЕМРА-Б takes
    // a sensor bit width.
    bench.ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(1 - modelIndex);
    bench.startPolling(modelIndex, 50);
    const bool modelA = modelIndex == 0;
    QCOMPARE(bench.ui.widget<QWidget>("RefSearchStart_Btn")->isEnabled(), modelA);
    QCOMPARE(bench.ui.widget<QWidget>("Show_RefIndex_Txt")->isEnabled(), modelA);
    QCOMPARE(bench.ui.widget<QWidget>("Settings_SensBitness_SpnBx")->isEnabled(), !modelA);
    // The capture button does nothing for ЗЕМРА-Б: it is disabled.
    if (modelIndex != 0)
        bench.ui.click("RefSearchStart_Btn");
    WAIT_FOR_PACKETS(bench, 8);

    QCOMPARE(bench.ui.lcd("Show_Abs_LcdNmb"), -2);
    QCOMPARE(bench.ui.lcd("Show_Otn_Lcd_Nmb"), 305419896);
    QCOMPARE(bench.ui.lcd("Show_Ref_Nmb"), -65537);
    QCOMPARE(bench.ui.errors(), 0);
    QCOMPARE(bench.ui.text("Show_RefIndex_Txt"), QStringLiteral("Нуль метка не захвачена"));

    const QStringList sent = bench.sim.functions();
    QVERIFY2(sent.size() >= 6, qPrintable(sent.join(' ')));
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sent.at(i), cycle.at(i % cycle.size()));
}

void TestWindowDevice::silentDevice()
{
    PseudoTerminal line;
    QVERIFY2(line.isValid(), qPrintable(line.errorString()));
    SerialPeer &peer = line.peer();
    WindowDriver ui;
    QVERIFY(ui.connectToPath(line.path()));
    ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(50);
    ui.click("WorkMode_Btn");
    QTRY_VERIFY_WITH_TIMEOUT(ui.packets() >= 5, StepTimeoutMs);

    // From the second step on each step counts the missing answer; with ЗЕМРА-А the
    // coordinates request is repeated, never the reference-mark one.
    const int packets = ui.packets();
    QCOMPARE(ui.errors(), packets - 1);
    const QByteArray coordinates = QByteArray::fromHex("010300000006C5C8");
    const QByteArray heard = peer.read(coordinates.size() * packets, 2000);
    QVERIFY(heard.size() >= coordinates.size() * packets);
    for (int i = 0; i < packets; ++i)
        QCOMPARE(heard.mid(i * coordinates.size(), coordinates.size()).toHex(' '),
                 coordinates.toHex(' '));
}

void TestWindowDevice::badAnswers_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("cycle");

    // Intact frames with the wrong function code are judged and the state machine goes on;
    // broken frames fail before judging, so coordinates are asked again.
    QTest::newRow("exception answers") << "--exception" << QStringList{"03", "01"};
    QTest::newRow("wrong CRC") << "--bad-crc" << QStringList{"03"};
    QTest::newRow("another address") << "--other-address" << QStringList{"03"};
    QTest::newRow("a burst of 300 bytes") << "--burst" << QStringList{"03"};
}

void TestWindowDevice::badAnswers()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, cycle);

    // Four good answers, then every answer is bad; the sensor moves, so an accepted bad
    // answer would change the display.
    constexpr int GoodRequests = 4;
    MAKE_BENCH(bench, "--model", "A", "--speed", "5000", fault, "1000000@5");
    bench.startPolling(0, 50);
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui.errors() >= 6, StepTimeoutMs);

    // The displays keep the last accepted coordinates.
    const QStringList answers = bench.sim.requests().filter(QStringLiteral("-> answer abs="));
    QVERIFY(!answers.isEmpty());
    const QString lastGood = answers.last();
    QVERIFY2(lastGood.contains(QStringLiteral(" abs=%1 ").arg(bench.ui.lcd("Show_Abs_LcdNmb"))),
             qPrintable(lastGood));

    // Every step after the faults began counts one error. At 50 ms a step the label shows each
    // count for one check of the wait at most: the wait looks for the restart, not for 1.
    const int packetsBefore = bench.ui.packets();
    bench.ui.click("ClrPacketCntrs_Btn");
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui.packets() < packetsBefore, StepTimeoutMs);
    WAIT_FOR_PACKETS(bench, 6);
    QCOMPARE(bench.ui.errors(), bench.ui.packets());

    const QStringList sent = functionsFrom(bench.sim, GoodRequests + 1);
    QVERIFY(sent.size() >= 4);
    for (int i = 0; i + 1 < sent.size(); ++i) {
        const int at = cycle.indexOf(sent.at(i));
        QVERIFY2(at >= 0, qPrintable(sent.join(' ')));
        QCOMPARE(sent.at(i + 1), cycle.at((at + 1) % cycle.size()));
    }
}

void TestWindowDevice::strayBytesAroundTheAnswer_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QString>("fault"); // as the simulator logs the answers it touched

    QTest::newRow("one stray byte before each answer")
        << QStringList{"--fixed",   "--absolute",      "-2", "--garbage",
                       "1000000@1", "--garbage-bytes", "1"}
        << "fault garbage";
    // Four random bytes ahead of every answer from the fifth on; the sensor moves, so the
    // display shows whether those answers were taken.
    QTest::newRow("garbage before the answer")
        << QStringList{"--speed", "5000", "--garbage", "1000000@5"} << "fault garbage";
    // The bytes a transceiver leaves as it releases the line, behind every answer.
    QTest::newRow("0x00 after the answer")
        << QStringList{"--speed", "5000", "--trailing", "1000000@1"} << "fault trailing";
    QTest::newRow("0xFF after the answer")
        << QStringList{"--speed", "5000", "--trailing", "1000000@1", "--trailing-byte", "0xFF"}
        << "fault trailing";
}

// Stray bytes around a good answer are line noise, as the monitor and zemra-cli take them:
// the answer counts when it comes within the window's wait, and no error is counted.
void TestWindowDevice::strayBytesAroundTheAnswer()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QString, fault);

    MAKE_BENCH_WITH(bench, false, QStringList({"--model", "A"}) + simOptions);
    bench.startPolling(0, 50);
    WAIT_FOR_PACKETS(bench, 12);
    // On a failure, the simulator's seed and what it sent, to replay the bytes.
    QVERIFY2(bench.ui.errors() == 0,
             qPrintable(QStringLiteral("%1 errors; ").arg(bench.ui.errors()) +
                        bench.sim.lines()
                            .filter(QRegularExpression(QStringLiteral("^ready |fault ")))
                            .join('\n')));
    // The display shows an answer that came with stray bytes (the simulator's log may trail
    // the display on a loaded machine).
    const QString shown = QStringLiteral(" abs=%1 ").arg(bench.ui.lcd("Show_Abs_LcdNmb"));
    QTRY_VERIFY2_WITH_TIMEOUT(!bench.sim.requests().filter(fault).filter(shown).isEmpty(),
                              qPrintable(shown), StepTimeoutMs);
    // Every answer taken, the coordinates and the reference-mark state are asked in turn.
    const QStringList sent = functionsFrom(bench.sim, 4);
    QVERIFY(sent.size() >= 4);
    for (int i = 0; i + 1 < sent.size(); ++i)
        QVERIFY2(sent.at(i) != sent.at(i + 1), qPrintable(sent.join(' ')));
}

// The device answers the second request 250 ms late, at 100 ms polls: after the answer limit
// of the step that awaited it, before the tick the next request waits for. It is dropped then,
// never shown, and the next request's own answer is; the stall costs its one error.
void TestWindowDevice::lateAnswerDroppedBeforeTheNextRequest()
{
    MAKE_BENCH(bench, "--model", "B", "--speed", "1000", "--delay", "1@2", "--delay-ms", "250");
    // Every value the displays show, as the event loop waits between steps.
    QVector<int> shown;
    const QMetaObject::Connection looking = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [&] {
            const int v = bench.ui.lcd("Show_Abs_LcdNmb");
            if (shown.isEmpty() || shown.last() != v)
                shown << v;
        });
    bench.startPolling(1, 100);
    // An event loop that waits in the dispatcher, as the program's own does.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (bench.ui.packets() >= 6 && bench.sim.requests().size() >= 5)
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(StepTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(looking);
    QVERIFY(bench.ui.packets() >= 6 && bench.sim.requests().size() >= 5);

    const QStringList requests = bench.sim.requests();
    QVERIFY2(requests.at(1).contains(QLatin1String("fault delay ms=250")),
             qPrintable(requests.at(1)));
    const auto valueOf = [&](int i) {
        static const QRegularExpression abs(QStringLiteral(" abs=(-?\\d+) "));
        return abs.match(requests.at(i)).captured(1).toInt();
    };
    QVERIFY2(!shown.contains(valueOf(1)),
             qPrintable(QStringLiteral("the late answer (abs=%1) was shown").arg(valueOf(1))));
    QVERIFY2(shown.contains(valueOf(2)), qPrintable(QStringLiteral("the answer to the request "
                                                                   "after it (abs=%1) was not")
                                                        .arg(valueOf(2))));
    QCOMPARE(bench.ui.errors(), 1);
}

void TestWindowDevice::referenceMarkSearch()
{
    MAKE_BENCH(bench, "--model", "A", "--speed", "20000", "--ref-every", "1000");
    bench.startPolling(0, 200);
    WAIT_FOR_PACKETS(bench, 3);
    QCOMPARE(bench.ui.text("Show_RefIndex_Txt"), QStringLiteral("Нуль метка не захвачена"));

    // Two presses between the same two steps ask for one search.
    const int before = bench.sim.functions().size();
    bench.ui.click("RefSearchStart_Btn");
    bench.ui.click("RefSearchStart_Btn");
    QVERIFY(!bench.sim.waitForLine(QStringLiteral("answer arm")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui.text("Show_RefIndex_Txt"),
                              QStringLiteral("Нуль метка захвачена"), StepTimeoutMs);

    const QStringList sent = functionsFrom(bench.sim, before);
    QCOMPARE(sent.count(QStringLiteral("10")), 1);
    const int search = sent.indexOf(QStringLiteral("10"));
    QCOMPARE(sent.value(search + 1), QStringLiteral("03"));

    // The captured mark is a multiple of the mark spacing and the relative coordinate counts
    // from it.
    const int packets = bench.ui.packets();
    WAIT_FOR_PACKETS(bench, packets + 2);
    const int mark = bench.ui.lcd("Show_Ref_Nmb");
    QVERIFY(mark != 0);
    QCOMPARE(mark % 1000, 0);
    const QString last = bench.sim.requests().filter(QStringLiteral("-> answer abs=")).last();
    QVERIFY2(last.contains(QStringLiteral(" ref=%1").arg(mark)), qPrintable(last));
    QCOMPARE(bench.ui.errors(), 0);
}

void TestWindowDevice::settingsWriteConfirmed_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("modelIndex");
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("pollFirst");
    QTest::addColumn<QString>("settingsLine");
    QTest::addColumn<QStringList>("adapter"); // the simulator's options for the master's end

    QTest::newRow("ЗЕМРА-А to 57600 baud, address 17")
        << "A" << 0 << 3 << 57600 << 17 << false << "settings address=17 baud=57600"
        << QStringList();
    QTest::newRow("ЗЕМРА-Б to 19200 baud, address 150")
        << "B" << 1 << 0 << 19200 << 150 << false << "settings address=150 baud=19200 bits=24"
        << QStringList();
    // The answer to the last poll request still waits in the port when the write goes out.
    QTest::newRow("ЗЕМРА-А after polling") << "A" << 0 << 3 << 57600 << 17 << true
                                           << "settings address=17 baud=57600" << QStringList();
    QTest::newRow("ЗЕМРА-Б after polling")
        << "B" << 1 << 5 << 9600 << 5 << true << "settings address=5 baud=9600 bits=24"
        << QStringList();
    // The adapter hands the write back ahead of the device's confirmation.
    QTest::newRow("ЗЕМРА-А through an echoing adapter")
        << "A" << 0 << 0 << 19200 << 33 << false << "settings address=33 baud=19200"
        << QStringList{"--echo"};
    QTest::newRow("ЗЕМРА-Б through an echoing adapter after polling")
        << "B" << 1 << 2 << 38400 << 200 << true << "settings address=200 baud=38400 bits=24"
        << QStringList{"--echo"};
    QTest::newRow("ЗЕМРА-А through an echoing 16 ms adapter after polling")
        << "A" << 0 << 1 << 28800 << 9 << true << "settings address=9 baud=28800"
        << QStringList{"--echo", "--adapter-latency", "16"};
}

void TestWindowDevice::settingsWriteConfirmed()
{
    QFETCH(QString, model);
    QFETCH(int, modelIndex);
    QFETCH(int, speedIndex);
    QFETCH(int, baud);
    QFETCH(int, address);
    QFETCH(bool, pollFirst);
    QFETCH(QString, settingsLine);
    QFETCH(QStringList, adapter);

    MAKE_BENCH_WITH(bench, false,
                    QStringList({"--model", model, "--fixed", "--absolute", "777"}) + adapter);
    if (pollFirst) {
        bench.startPolling(modelIndex, 50);
        WAIT_FOR_PACKETS(bench, 5);
        bench.ui.click("ConfigMode_Btn");
        QCOMPARE(bench.ui.errors(), 0);
    }
    bench.ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(modelIndex);
    bench.ui.widget<QComboBox>("Settings_Baudrate_CmbBx")->setCurrentIndex(speedIndex);
    bench.ui.widget<QSpinBox>("Settings_DevAddr_SpnBx")->setValue(address);
    bench.ui.widget<QSpinBox>("Settings_SensBitness_SpnBx")->setValue(24);

    MessageBoxWatcher boxes;
    bench.ui.click("Settings_Set_Btn");
    EXPECT_ONE_BOX(boxes, "Ок", "Успех", QMessageBox::Information);
    QCOMPARE(bench.sim.waitForLine(QStringLiteral("settings address=")), settingsLine);

    // Values edited after the write never reached the device: work mode follows the device to
    // the address and speed it confirmed, and polls on without errors.
    bench.ui.widget<QSpinBox>("Settings_DevAddr_SpnBx")->setValue(address + 1);
    bench.ui.widget<QComboBox>("Settings_Baudrate_CmbBx")->setCurrentIndex(speedIndex == 1 ? 2 : 1);
    const int packets = qMax(0, bench.ui.packets());
    const int requests = bench.sim.requests().size();
    bench.startPolling(modelIndex, 50);
    QCOMPARE(bench.ui.widget<QSpinBox>("DeviceAddress_SpnBx")->value(), address);
    QCOMPARE(bench.ui.widget<QSpinBox>("ComSpeed_SpnBx")->value(), baud);
    WAIT_FOR_PACKETS(bench, packets + 6);
    QCOMPARE(bench.ui.errors(), 0);
    QCOMPARE(bench.ui.lcd("Show_Abs_LcdNmb"), 777);
    // Every request since the switch reached the device at its new address.
    const QStringList since = bench.sim.requests().mid(requests);
    QVERIFY2(since.size() >= 5, qPrintable(since.join('\n')));
    QCOMPARE(since.filter(QStringLiteral(" slave=%1 ").arg(address)).size(), since.size());
}

void TestWindowDevice::settingsWriteUnanswered()
{
    MAKE_BENCH(bench, "--model", "A", "--fixed", "--no-answer", "1");
    bench.ui.widget<QSpinBox>("Settings_DevAddr_SpnBx")->setValue(9);

    MessageBoxWatcher boxes;
    bench.ui.click("Settings_Set_Btn");
    EXPECT_ONE_BOX(boxes, "Ошибка", "Настройки не установлены", QMessageBox::Warning);

    // The device did move (only its answer was lost), but the window cannot know that: work
    // mode stays at address 1, 9600 baud.
    bench.ui.click("WorkMode_Btn");
    QCOMPARE(bench.ui.widget<QSpinBox>("DeviceAddress_SpnBx")->value(), 1);
    QCOMPARE(bench.ui.widget<QSpinBox>("ComSpeed_SpnBx")->value(), 9600);
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestWindowDevice::settingsWriteWithNoPortThenWork()
{
    MAKE_BENCH(bench, "--model", "A", "--fixed");
    bench.ui.click("ComDeviceDisConnect_Btn");
    QCOMPARE(bench.ui.text("ComDeviceDisConnect_Btn"), QStringLiteral("Подключить"));

    // With no port the write sends nothing; its confirmation waits for the port and then
    // reports the write as not set.
    MessageBoxWatcher boxes;
    bench.ui.click("Settings_Set_Btn");
    bench.ui.widget<QSpinBox>("UpdInterval_SpnBx")->setValue(50);
    bench.ui.click("WorkMode_Btn");
    QVERIFY(bench.connect());
    EXPECT_ONE_BOX(boxes, "Ошибка", "Настройки не установлены", QMessageBox::Warning);

    // Work mode polls once the box is closed, at the address it had.
    WAIT_FOR_PACKETS(bench, 4);
    QCOMPARE(bench.ui.errors(), 0);
    const QStringList sent = bench.sim.functions();
    QVERIFY2(sent.size() >= 3 && !sent.contains(QStringLiteral("10")), qPrintable(sent.join(' ')));
    QVERIFY(bench.sim.lines().filter(QStringLiteral("settings")).isEmpty());
}

void TestWindowDevice::searchDroppedWhenTheModelChanges()
{
    // A ЗЕМРА-Б device: the search write of ЗЕМРА-А would reach it as a settings write.
    MAKE_BENCH(bench, "--model", "B", "--fixed");
    bench.startPolling(0, 200);
    WAIT_FOR_PACKETS(bench, 2);

    // "Захватить" for ЗЕМРА-А, then ЗЕМРА-Б is picked in configuration mode before the next
    // step; back in work mode nothing but coordinates is asked.
    bench.ui.click("RefSearchStart_Btn");
    bench.ui.click("ConfigMode_Btn");
    QCOMPARE(bench.ui.widget<QStackedWidget>("MainFrame_StcWdg")->currentIndex(), 0);
    // Configuration mode polls nothing (the last request sent may still be logged first).
    QTest::qWait(100);
    const int before = bench.sim.functions().size();
    QTest::qWait(500);
    QCOMPARE(bench.sim.functions().size(), before);
    bench.ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(1);
    bench.ui.click("WorkMode_Btn");
    const int packets = bench.ui.packets();
    WAIT_FOR_PACKETS(bench, packets + 3);
    // The simulator's log may trail the window's counter on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(functionsFrom(bench.sim, before).size() >= 3, 5000);

    const QStringList sent = functionsFrom(bench.sim, before);
    QVERIFY2(sent.size() >= 3, qPrintable(sent.join(' ')));
    QCOMPARE(sent.count(QStringLiteral("03")), sent.size());
    QVERIFY(bench.sim.lines().filter(QStringLiteral("settings")).isEmpty());
}

void TestWindowDevice::counterReset()
{
    MAKE_BENCH(bench, "--model", "B", "--fixed");
    bench.startPolling(1, 300);
    WAIT_FOR_PACKETS(bench, 3);

    // The labels catch up only at the next step, which already counts one packet.
    const QString shown = bench.ui.text("AllPacketCntr_Txt");
    bench.ui.click("ClrPacketCntrs_Btn");
    QCOMPARE(bench.ui.text("AllPacketCntr_Txt"), shown);
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui.text("AllPacketCntr_Txt") != shown, StepTimeoutMs);
    QCOMPARE(bench.ui.text("AllPacketCntr_Txt"), QStringLiteral("Всего пакетов: 1"));
    QCOMPARE(bench.ui.text("ErrorPacketCntr_Txt"), QStringLiteral("Из них с ошибкой: 0"));
}

void TestWindowDevice::disconnectAndReconnect()
{
    MAKE_BENCH(bench, "--model", "A", "--fixed");
    bench.startPolling(0, 50);
    WAIT_FOR_PACKETS(bench, 4);

    bench.ui.click("ComDeviceDisConnect_Btn");
    QCOMPARE(bench.ui.text("ComDeviceDisConnect_Btn"), QStringLiteral("Подключить"));
    const int packets = bench.ui.packets();
    const int errors = bench.ui.errors();
    QTest::qWait(300);
    QCOMPARE(bench.ui.packets(), packets);
    // An answer that arrived after the port closed is lost, as on a real adapter.
    bench.dropInput();
    QCOMPARE(bench.ui.widget<QStackedWidget>("MainFrame_StcWdg")->currentIndex(), 1);

    // Back on line, polling resumes in the same mode. The answer to the request sent before
    // the break went with the closed port: exactly that one is missed.
    QVERIFY(bench.connect());
    WAIT_FOR_PACKETS(bench, packets + 6);
    QCOMPARE(bench.ui.errors(), errors + 1);
}

// CPU time this process has used so far, user and system, in milliseconds.
qint64 cpuTimeMs()
{
    return zemra_test::processCpuMicros() / 1000;
}

void TestWindowDevice::adapterPulledOut_data()
{
    QTest::addColumn<bool>("listed");

    // Refreshed, the list shows the adapter again under its name, and its row opens.
    QTest::newRow("adapter in the port list") << true;
    QTest::newRow("line opened by path") << false;
}

void TestWindowDevice::adapterPulledOut()
{
    QFETCH(bool, listed);
    MAKE_BENCH_ON(bench, listed, "--model", "A", "--fixed");
    bench.startPolling(0, 100);
    WAIT_FOR_PACKETS(bench, 4);
    QCOMPARE(bench.ui.errors(), 0);

    // The adapter goes while polling: the window shows the line closed and stops counting.
    bench.unplug();
    bench.sim.stop();
    QTRY_COMPARE_WITH_TIMEOUT(bench.ui.text("ComDeviceDisConnect_Btn"),
                              QStringLiteral("Подключить"), StepTimeoutMs);
    const int packets = bench.ui.packets();
    const int errors = bench.ui.errors();
    QCOMPARE(bench.ui.widget<QStackedWidget>("MainFrame_StcWdg")->currentIndex(), 1);

    // Nothing is retried on the dead port: two seconds cost far less than a spinning core
    // (one poll step a tick would stay below a few milliseconds).
    const qint64 cpuBefore = cpuTimeMs();
    QTest::qWait(2000);
    const qint64 cpuUsed = cpuTimeMs() - cpuBefore;
    QVERIFY2(cpuUsed < 500, qPrintable(QStringLiteral("%1 ms of CPU in 2 s").arg(cpuUsed)));
    QCOMPARE(bench.ui.packets(), packets);
    QCOMPARE(bench.ui.errors(), errors);

    // Plugged in again: refresh, pick the port and connect, and polling goes on in work mode
    // with no error more than before.
    QVERIFY2(bench.replug(), qPrintable(bench.errorString()));
    SimProcess device;
    QVERIFY2(device.start(bench.peerPath(), {"--model", "A", "--fixed"}),
             qPrintable(device.errorString()));
    bench.ui.click("ComDeviceRefresh_Btn");
    QVERIFY(bench.connect());
    WAIT_FOR_PACKETS(bench, packets + 6);
    QCOMPARE(bench.ui.errors(), errors);
    QVERIFY(device.functions().size() >= 5);
}

void TestWindowDevice::lineChangeWhileConnected()
{
    MAKE_BENCH(bench, "--model", "B", "--fixed");
    bench.startPolling(1, 50);
    WAIT_FOR_PACKETS(bench, 3);
    QCOMPARE(bench.ui.errors(), 0);

    // A new address applies at once to the open line: the device no longer answers.
    bench.ui.widget<QSpinBox>("DeviceAddress_SpnBx")->setValue(2);
    QVERIFY(!bench.sim.waitForLine(QStringLiteral("ignored slave=2")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui.errors() >= 3, StepTimeoutMs);

    // Speed, parity and stop bits each apply the whole set to the open line at once: the
    // address set quietly before each change heads the next request. A pseudo-terminal keeps
    // the rate and the stop bits, so those are read back from the line itself; it drops
    // parity, which only the address can show.
    auto *address = bench.ui.widget<QSpinBox>("DeviceAddress_SpnBx");
    const auto quietAddress = [address](int value) {
        const QSignalBlocker blocker(address);
        address->setValue(value);
    };
    quietAddress(3);
    bench.ui.widget<QSpinBox>("ComSpeed_SpnBx")->setValue(19200);
    QCOMPARE(bench.lineSettings().baudRate, 19200);
    QVERIFY(!bench.sim.waitForLine(QStringLiteral("ignored slave=3")).isEmpty());
    quietAddress(4);
    bench.ui.widget<QComboBox>("Parity_CmbBx")->setCurrentIndex(1);
    QVERIFY(!bench.sim.waitForLine(QStringLiteral("ignored slave=4")).isEmpty());
    quietAddress(1);
    bench.ui.widget<QComboBox>("StopBits_CmbBx")->setCurrentIndex(0);
    const LineSettings line = bench.lineSettings();
    QVERIFY(line.valid);
    QCOMPARE(line.stopBits, 1);
    QCOMPARE(line.baudRate, 19200);
    QCOMPARE(line.dataBits, 8);

    // Back at address 1, the device answers again.
    bench.ui.click("ClrPacketCntrs_Btn");
    QTRY_VERIFY_WITH_TIMEOUT(bench.ui.packets() >= 1 && bench.ui.packets() <= 2, StepTimeoutMs);
    WAIT_FOR_PACKETS(bench, 5);
    QVERIFY(bench.ui.errors() <= 1);
}

void TestWindowDevice::pollIntervalWhilePolling()
{
    MAKE_BENCH(bench, "--model", "B", "--fixed");
    bench.ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(1);
    auto *interval = bench.ui.widget<QSpinBox>("UpdInterval_SpnBx");
    interval->setValue(1000);
    bench.ui.click("WorkMode_Btn");
    WAIT_FOR_PACKETS(bench, 1);

    // At one step a second, a second and a half holds at most two more steps.
    int start = bench.ui.packets();
    QTest::qWait(1500);
    QVERIFY(bench.ui.packets() - start <= 2);

    // At 50 ms the same window holds many; the change takes effect without a mode switch.
    interval->setValue(50);
    start = bench.ui.packets();
    QTest::qWait(1500);
    QVERIFY2(bench.ui.packets() - start >= 8, qPrintable(bench.ui.text("AllPacketCntr_Txt")));
    QCOMPARE(bench.ui.errors(), 0);
}

void TestWindowDevice::portList()
{
    ZEMRA_SKIP_WITHOUT_VIRTUAL_PORTS();
    VirtualSerialPort vport;
    QVERIFY2(vport.isValid(), qPrintable(vport.errorString()));
    WindowDriver ui;
    auto *list = ui.widget<QComboBox>("ComDeviceList_CmbBx");

    // With ports: "name: description" per port, the first selected.
    QVERIFY(list->findText(vport.listedName() + QStringLiteral(": ")) >= 0);
    QCOMPARE(list->currentIndex(), 0);

    // A refresh while connected keeps the connection.
    QVERIFY(ui.connectTo(vport.listedName()));
    ui.click("ComDeviceRefresh_Btn");
    QCOMPARE(ui.text("ComDeviceDisConnect_Btn"), QStringLiteral("Отключить"));
    QVERIFY(list->findText(vport.listedName() + QStringLiteral(": ")) >= 0);
    ui.click("ComDeviceDisConnect_Btn");

    // Without ports (an empty /dev in this test's own namespace): one placeholder row, and a
    // click on "Подключить" opens nothing.
    QVERIFY2(::mount("none", "/dev", "tmpfs", 0, nullptr) == 0, strerror(errno));
    ui.click("ComDeviceRefresh_Btn");
    QCOMPARE(list->count(), 1);
    QCOMPARE(list->itemText(0), QStringLiteral("Устройства не найдены"));
    ui.click("ComDeviceDisConnect_Btn");
    QCOMPARE(ui.text("ComDeviceDisConnect_Btn"), QStringLiteral("Подключить"));
    QVERIFY2(::umount("/dev") == 0, strerror(errno));

    // Nothing selected: nothing opens either.
    ui.click("ComDeviceRefresh_Btn");
    list->setCurrentIndex(-1);
    ui.click("ComDeviceDisConnect_Btn");
    QCOMPARE(ui.text("ComDeviceDisConnect_Btn"), QStringLiteral("Подключить"));
    QVERIFY(ui.connectTo(vport.listedName()));
}

void TestWindowDevice::autoFillOff()
{
    WindowDriver ui;
    auto *address = ui.widget<QSpinBox>("DeviceAddress_SpnBx");
    auto *speed = ui.widget<QSpinBox>("ComSpeed_SpnBx");

    // Off: switching modes changes only the page.
    ui.widget<QCheckBox>("AutoSettings_ChkBx")->setChecked(false);
    address->setValue(42);
    speed->setValue(115200);
    ui.widget<QComboBox>("Parity_CmbBx")->setCurrentIndex(2);
    ui.click("WorkMode_Btn");
    ui.click("ConfigMode_Btn");
    QCOMPARE(address->value(), 42);
    QCOMPARE(speed->value(), 115200);
    QCOMPARE(ui.widget<QComboBox>("Parity_CmbBx")->currentIndex(), 2);

    // Switched back on, it fills in the values of the current mode at once.
    ui.widget<QCheckBox>("AutoSettings_ChkBx")->setChecked(true);
    QCOMPARE(address->value(), 1);
    QCOMPARE(speed->value(), 9600);
    QCOMPARE(ui.widget<QComboBox>("Parity_CmbBx")->currentIndex(), 0);
    QCOMPARE(ui.widget<QComboBox>("StopBits_CmbBx")->currentIndex(), 1);
}

ZEMRA_TEST_MAIN_PRIVATE_PORTS(TestWindowDevice)
#include "tst_window_device.moc"
