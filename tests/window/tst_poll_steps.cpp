// Poll steps one at a time against a scripted device: the test calls the window's timer slot
// itself, reads each request off the line and writes the answer it wants judged, so the
// request state machine's edge cases are hit exactly.

#include "pseudoterminal.h"
#include "referencecrc.h"
#include "testmain.h"
#include "windowdriver.h"

#include <QComboBox>

#include <memory>

namespace {

// Frames of a device at address 1 (address, PDU, CRC low byte first).
const QByteArray coordinatesRequest = QByteArray::fromHex("010300000006C5C8");
const QByteArray refStateRequest = QByteArray::fromHex("010100000001FDCA");
const QByteArray refSearchRequest = QByteArray::fromHex("0110000000020400000000F3AF");

QByteArray coordinatesAnswer(const QByteArray &data)
{
    return withReferenceCrc(bytes({0x01, 0x03, 0x0C}) + data);
}

// The window connected in configuration mode, where its timer is stopped: every poll step
// is one direct call of SensUpd. The line is a pseudo-terminal that the window opens by path.
struct ScriptedDevice
{
    PseudoTerminal line;
    SerialPeer &peer = line.peer();
    WindowDriver ui;

    bool connect() { return line.isValid() && ui.connectToPath(line.path()); }
    void step() { ui.window.SensUpd(); }
    // The request the last step sent, as the device hears it.
    QByteArray heard(int size) { return peer.read(size, 1000); }
};

#define MAKE_DEVICE(name)                                                                          \
    auto name##Holder = std::make_unique<ScriptedDevice>();                                        \
    ScriptedDevice &name = *name##Holder;                                                          \
    QVERIFY2(name.line.isValid(), qPrintable(name.line.errorString()));                            \
    QVERIFY(name.connect())

} // namespace

class TestPollSteps : public QObject
{
    Q_OBJECT

private slots:
    void modelReadWhenTheAnswerIsHandled();
    void searchAskedWhileSearchAnswerAwaited_data();
    void searchAskedWhileSearchAnswerAwaited();
    void lateAnswerIsReadByTheNextStep();
    void searchOnlyForModelA_data();
    void searchOnlyForModelA();
};

void TestPollSteps::modelReadWhenTheAnswerIsHandled()
{
    MAKE_DEVICE(device);
    device.step();
    QCOMPARE(device.heard(coordinatesRequest.size()).toHex(' '), coordinatesRequest.toHex(' '));

    // The model changes to ЗЕМРА-Б after the request went out: the answer is decoded high
    // register first, and the next request is coordinates again, not the reference mark.
    QVERIFY(device.peer.write(coordinatesAnswer(QByteArray::fromHex("12345678"
                                                                    "FFFEFFFF"
                                                                    "00018000"))));
    device.ui.widget<QComboBox>("DeviceSel_CmbBx")->setCurrentIndex(1);
    device.step();
    QCOMPARE(device.ui.lcd("Show_Abs_LcdNmb"), 0x12345678);
    QCOMPARE(device.ui.lcd("Show_Otn_Lcd_Nmb"), -65537);
    QCOMPARE(device.ui.lcd("Show_Ref_Nmb"), 0x00018000);
    QCOMPARE(device.heard(coordinatesRequest.size()).toHex(' '), coordinatesRequest.toHex(' '));
    QCOMPARE(device.ui.errors(), 0);
}

void TestPollSteps::searchAskedWhileSearchAnswerAwaited_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("nextRequest");
    QTest::addColumn<int>("errors");

    const QByteArray echo = withReferenceCrc(bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02}));
    QByteArray damaged = echo;
    damaged[3] = char(0x7F);
    // An intact answer ends the search: the second press is dropped.
    QTest::newRow("intact answer") << echo << coordinatesRequest << 0;
    QTest::newRow("exception answer")
        << withReferenceCrc(bytes({0x01, 0x90, 0x02})) << coordinatesRequest << 1;
    // A missing or damaged answer lets the press ask again.
    QTest::newRow("no answer") << QByteArray() << refSearchRequest << 1;
    QTest::newRow("damaged answer") << damaged << refSearchRequest << 1;
}

void TestPollSteps::searchAskedWhileSearchAnswerAwaited()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, nextRequest);
    QFETCH(int, errors);

    MAKE_DEVICE(device);
    device.step();
    QCOMPARE(device.heard(coordinatesRequest.size()).toHex(' '), coordinatesRequest.toHex(' '));
    QVERIFY(device.peer.write(coordinatesAnswer(QByteArray(12, '\0'))));

    // A press replaces the usual reference-mark request once.
    device.ui.click("RefSearchStart_Btn");
    device.step();
    QCOMPARE(device.heard(refSearchRequest.size()).toHex(' '), refSearchRequest.toHex(' '));

    device.ui.click("RefSearchStart_Btn");
    if (!answer.isEmpty())
        QVERIFY(device.peer.write(answer));
    device.step();
    QCOMPARE(device.heard(nextRequest.size()).toHex(' '), nextRequest.toHex(' '));
    QCOMPARE(device.ui.errors(), errors);
    QCOMPARE(device.ui.packets(), 3);
}

void TestPollSteps::lateAnswerIsReadByTheNextStep()
{
    MAKE_DEVICE(device);
    device.step();
    QCOMPARE(device.heard(coordinatesRequest.size()).toHex(' '), coordinatesRequest.toHex(' '));

    // No answer in time: one error, coordinates asked again.
    device.step();
    QCOMPARE(device.ui.errors(), 1);
    QCOMPARE(device.heard(coordinatesRequest.size()).toHex(' '), coordinatesRequest.toHex(' '));

    // The late answer then stands for the request in flight, and ЗЕМРА-А's reference-mark
    // request follows it.
    QVERIFY(device.peer.write(coordinatesAnswer(QByteArray::fromHex("000007D0"
                                                                    "00000000"
                                                                    "00000000"))));
    device.step();
    QCOMPARE(device.ui.lcd("Show_Abs_LcdNmb"), 0x07D00000);
    QCOMPARE(device.ui.errors(), 1);
    QCOMPARE(device.heard(refStateRequest.size()).toHex(' '), refStateRequest.toHex(' '));
    QCOMPARE(device.ui.text("AllPacketCntr_Txt"), QStringLiteral("Всего пакетов: 3"));
}

void TestPollSteps::searchOnlyForModelA_data()
{
    QTest::addColumn<int>("modelAtPress");
    QTest::addColumn<bool>("pressThroughSlot");
    QTest::addColumn<int>("modelAtStep");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("thenSent");

    // The search write of ЗЕМРА-А is a settings write (address 0) for a ЗЕМРА-Б. A search
    // that is not sent is dropped, not kept for later: ЗЕМРА-А's usual cycle follows.
    QTest::newRow("ЗЕМРА-А throughout")
        << 0 << false << 0 << refSearchRequest << coordinatesRequest;
    QTest::newRow("ЗЕМРА-Б picked before the step")
        << 0 << false << 1 << coordinatesRequest << refStateRequest;
    // The button is disabled for ЗЕМРА-Б; the slot itself must ignore the request too.
    QTest::newRow("slot reached with ЗЕМРА-Б")
        << 1 << true << 0 << refStateRequest << coordinatesRequest;
}

void TestPollSteps::searchOnlyForModelA()
{
    QFETCH(int, modelAtPress);
    QFETCH(bool, pressThroughSlot);
    QFETCH(int, modelAtStep);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, thenSent);

    MAKE_DEVICE(device);
    auto *model = device.ui.widget<QComboBox>("DeviceSel_CmbBx");
    device.step();
    QCOMPARE(device.heard(coordinatesRequest.size()).toHex(' '), coordinatesRequest.toHex(' '));
    QVERIFY(device.peer.write(coordinatesAnswer(QByteArray(12, '\0'))));

    model->setCurrentIndex(modelAtPress);
    if (pressThroughSlot)
        QVERIFY(QMetaObject::invokeMethod(&device.ui.window, "on_RefSearchStart_Btn_clicked"));
    else
        device.ui.click("RefSearchStart_Btn");
    model->setCurrentIndex(modelAtStep);
    device.step();
    QCOMPARE(device.heard(sent.size()).toHex(' '), sent.toHex(' '));

    // The device answers what it was asked; the next step runs with ЗЕМРА-А selected.
    QByteArray answer = coordinatesAnswer(QByteArray(12, '\0'));
    if (sent == refSearchRequest)
        answer = withReferenceCrc(bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02}));
    else if (sent == refStateRequest)
        answer = withReferenceCrc(bytes({0x01, 0x01, 0x01, 0x00}));
    QVERIFY(device.peer.write(answer));
    model->setCurrentIndex(0);
    device.step();
    QCOMPARE(device.heard(thenSent.size()).toHex(' '), thenSent.toHex(' '));
    QCOMPARE(device.ui.errors(), 0);
}

ZEMRA_TEST_MAIN_WIDGETS(TestPollSteps)
#include "tst_poll_steps.moc"
