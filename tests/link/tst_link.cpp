// The serial link: listing and opening by row on a virtual serial port in the port list;
// opening, line settings, sending frames and judging what one read returns on a
// pseudo-terminal opened by path, which needs no root.

#include "link/latency_timer.h"
#include "link/link_com.h"
#include "link/low_latency.h"
#include "link/serial_transport.h"
#include "linkonport.h"
#include "linkport.h"
#include "portmain.h"
#include "referencecrc.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const quint8 *raw(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

// length bytes counting up from first.
QByteArray counting(int length, int first = 0)
{
    QByteArray out(length, '\0');
    for (int i = 0; i < length; ++i)
        out[i] = char(first + i);
    return out;
}

// The receive buffer of the caller: room for the longest PDU, then a guard.
using PduBuffer = std::array<quint8, 256>;
constexpr quint8 Canary = 0xA5;

QByteArray pduOf(const PduBuffer &buffer, int length)
{
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), qMax(length, 0));
}

bool untouchedFrom(const PduBuffer &buffer, int from)
{
    return std::all_of(buffer.begin() + qMax(from, 0), buffer.end(),
                       [](quint8 b) { return b == Canary; });
}

// The empty PDU to address 1, as documented: sent after a case to show what came before it.
const QByteArray EmptyPduFrame = bytes({0x01, 0x7E, 0x80});

// A whole answer from the device at address 1; after a case it shows that the link still
// reads from the start of an answer.
const QByteArray ExceptionAnswer = withReferenceCrc(bytes({0x01, 0x83, 0x02}));

// QSerialPort takes input into its buffer while events are processed, as between two poll
// ticks of the program.
constexpr int ArrivalTimeout = 3000;

// The link waits up to 100 ms for the rest of an unfinished answer.
constexpr qint64 MoreInputWaitMs = link_com::AnswerLimitMs;
// Measured waits may end a little early by clock rounding.
constexpr qint64 WaitTolerance = 10;

} // namespace

Q_DECLARE_METATYPE(serial::LineSetting)

class TestLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listPorts();
    void openPortOutsideList_data();
    void openPortOutsideList();
    void openPortInUse();
    void openPortWhileOpen();
    void closePortTwice();

    void configureClosed_data();
    void configureClosed();
    void configureOpen_data();
    void configureOpen();
    void configureThenOpen();

    void sendPdu_data();
    void sendPdu();
    void sendPduOnClosedLink();

    void receivePdu_data();
    void receivePdu();
    void receiveLongerThanOneRead();
    void dropLateInput_data();
    void dropLateInput();
    void receivePduOnClosedLink();
    void receiveAnswerInPieces_data();
    void receiveAnswerInPieces();
    void lowLatencyOnUart_data();
    void lowLatencyOnUart();

    void configureSaysWhetherTheLineHolds_data();
    void configureSaysWhetherTheLineHolds();
    void transportSaysWhatTheLineDidNotKeep_data();
    void transportSaysWhatTheLineDidNotKeep();
    void transportReadsAgainstADeadline();
    void lowLatencyOnPseudoTerminal();
    void latencyTimer_data();
    void latencyTimer();

private:
    // Makes a pseudo-terminal and opens the link on it by path, address 1.
    void openLine();
    std::unique_ptr<LinkOnPseudoTerminal> line;
};

void TestLink::init()
{
    line.reset();
}

void TestLink::cleanup()
{
    line.reset();
}

void TestLink::openLine()
{
    line = std::make_unique<LinkOnPseudoTerminal>();
    QVERIFY2(line->isValid(), qPrintable(line->errorString()));
    QVERIFY2(line->open(), qPrintable(portOf(line->link).errorString()));
    QCOMPARE(line->link.closed, 0);
}

#define OPEN_LINE()                                                                                \
    do {                                                                                           \
        openLine();                                                                                \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

void TestLink::listPorts()
{
    ZEMRA_SKIP_WITHOUT_VIRTUAL_PORTS();
    VirtualSerialPort vport;
    QVERIFY2(vport.isValid(), qPrintable(vport.errorString()));
    link_com link;

    for (int refresh = 0; refresh < 2; ++refresh) {
        const QStringList rows = link.listPorts();
        QCOMPARE(rows.size(), link.ports.size());
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i), QStringLiteral("%1: %2").arg(link.ports.at(i).portName(),
                                                              link.ports.at(i).description()));
        // Found by Qt's /dev scan, which reports no description.
        const int row = vport.rowIn(rows);
        QVERIFY2(row >= 0, qPrintable(rows.join(QLatin1Char('|'))));
        QCOMPARE(rows.at(row), vport.listedName() + QStringLiteral(": "));
        QCOMPARE(link.ports.at(row).systemLocation(), vport.devicePath());
        // A refresh replaces the list; an open port stays open.
        QVERIFY(refresh == 1 || link.openPort(quint8(row)));
        QVERIFY(portOf(link).isOpen());
        QCOMPARE(link.closed, 0);
    }
}

void TestLink::openPortOutsideList_data()
{
    QTest::addColumn<bool>("listFirst");
    QTest::addColumn<int>("indexPastEnd"); // index - ports.size()

    QTest::newRow("nothing listed, row 0") << false << 0;
    QTest::newRow("one past the list") << true << 0;
    QTest::newRow("far past the list") << true << 100;
}

void TestLink::openPortOutsideList()
{
    ZEMRA_SKIP_WITHOUT_VIRTUAL_PORTS();
    QFETCH(bool, listFirst);
    QFETCH(int, indexPastEnd);

    VirtualSerialPort vport;
    QVERIFY2(vport.isValid(), qPrintable(vport.errorString()));
    link_com link;
    if (listFirst)
        QVERIFY(vport.rowIn(link.listPorts()) >= 0);
    const int index = link.ports.size() + indexPastEnd;
    QVERIFY(index <= 255);

    QVERIFY(!link.openPort(quint8(index)));
    QCOMPARE(link.closed, 1);
    QVERIFY(!portOf(link).isOpen());
}

void TestLink::openPortInUse()
{
    OPEN_LINE();
    link_com other;

    QVERIFY(!other.openPortNamed(line->pty.path()));
    QCOMPARE(other.closed, 1);
    QVERIFY(!portOf(other).isOpen());
}

void TestLink::openPortWhileOpen()
{
    OPEN_LINE();
    const QString name = portOf(line->link).portName();
    PseudoTerminal otherLine;
    QVERIFY2(otherLine.isValid(), qPrintable(otherLine.errorString()));

    // Neither its own port again nor another one: the open port stays, under its own name.
    for (const QString &path : {line->pty.path(), otherLine.path()}) {
        QVERIFY(!line->link.openPortNamed(path));
        QCOMPARE(line->link.closed, 0);
        QVERIFY(portOf(line->link).isOpen());
        QCOMPARE(portOf(line->link).portName(), name);
    }
    QVERIFY(line->link.sendPdu(nullptr, 0));
    QCOMPARE(line->peer.read(EmptyPduFrame.size()), EmptyPduFrame);
    QCOMPARE(otherLine.peer().read(1, 50), QByteArray());
}

void TestLink::closePortTwice()
{
    {
        link_com neverOpened;
        QVERIFY(neverOpened.closePort());
        QCOMPARE(neverOpened.closed, 1);
    }
    OPEN_LINE();
    link_com &link = line->link;

    for (int round = 0; round < 2; ++round) {
        QVERIFY(link.closePort());
        QCOMPARE(link.closed, 1);
        QVERIFY(!portOf(link).isOpen());
    }
    // Closed means closed: nothing goes out. Opened again, the line works as before.
    QVERIFY(!link.sendPdu(nullptr, 0));
    QVERIFY(line->open());
    QVERIFY(link.sendPdu(nullptr, 0));
    QCOMPARE(line->peer.read(EmptyPduFrame.size() + 1, 200), EmptyPduFrame);
}

void TestLink::configureClosed_data()
{
    QTest::addColumn<quint8>("address");
    QTest::addColumn<qint32>("baudRate");
    QTest::addColumn<quint8>("parityIndex");
    QTest::addColumn<quint8>("stopBitsIndex");
    QTest::addColumn<QSerialPort::Parity>("parity");
    QTest::addColumn<QSerialPort::StopBits>("stopBits");

    using P = QSerialPort;
    QTest::newRow("none, 1 stop") << quint8(1) << 9600 << quint8(0) << quint8(0) << P::NoParity
                                  << P::OneStop;
    QTest::newRow("even, 2 stop") << quint8(17) << 19200 << quint8(1) << quint8(1) << P::EvenParity
                                  << P::TwoStop;
    QTest::newRow("odd, 1.5 stop")
        << quint8(247) << 28800 << quint8(2) << quint8(2) << P::OddParity << P::OneAndHalfStop;
    QTest::newRow("space") << quint8(0) << 76800 << quint8(3) << quint8(0) << P::SpaceParity
                           << P::OneStop;
    QTest::newRow("mark") << quint8(255) << 115200 << quint8(4) << quint8(1) << P::MarkParity
                          << P::TwoStop;
    // No defined setting: the one before stays (the port starts from mark, 2 stop bits).
    QTest::newRow("parity 5, stop bits 3 keep")
        << quint8(2) << 38400 << quint8(5) << quint8(3) << P::MarkParity << P::TwoStop;
    QTest::newRow("255, 255 keep")
        << quint8(3) << 57600 << quint8(255) << quint8(255) << P::MarkParity << P::TwoStop;
}

void TestLink::configureClosed()
{
    QFETCH(quint8, address);
    QFETCH(qint32, baudRate);
    QFETCH(quint8, parityIndex);
    QFETCH(quint8, stopBitsIndex);
    QFETCH(QSerialPort::Parity, parity);
    QFETCH(QSerialPort::StopBits, stopBits);

    link_com link;
    // Start away from every value configure sets.
    QVERIFY(portOf(link).setParity(QSerialPort::MarkParity));
    QVERIFY(portOf(link).setStopBits(QSerialPort::TwoStop));
    QVERIFY(portOf(link).setDataBits(QSerialPort::Data7));
    QVERIFY(portOf(link).setFlowControl(QSerialPort::HardwareControl));
    QVERIFY(portOf(link).setBaudRate(1200));

    link.configure(address, baudRate, parityIndex, stopBitsIndex);

    QCOMPARE(link.address, address);
    QCOMPARE(portOf(link).baudRate(QSerialPort::Input), baudRate);
    QCOMPARE(portOf(link).baudRate(QSerialPort::Output), baudRate);
    QCOMPARE(portOf(link).parity(), parity);
    QCOMPARE(portOf(link).stopBits(), stopBits);
    QCOMPARE(portOf(link).dataBits(), QSerialPort::Data8);
    QCOMPARE(portOf(link).flowControl(), QSerialPort::NoFlowControl);
    QCOMPARE(link.closed, 1);
    QVERIFY(!portOf(link).isOpen());
}

void TestLink::configureOpen_data()
{
    QTest::addColumn<quint8>("address");
    QTest::addColumn<qint32>("baudRate");
    QTest::addColumn<quint8>("stopBitsIndex");
    QTest::addColumn<QSerialPort::StopBits>("stopBits");

    // Every rate of the speed table; a pseudo-terminal keeps no parity, so none is set here.
    QTest::newRow("9600, 1 stop") << quint8(1) << 9600 << quint8(0) << QSerialPort::OneStop;
    QTest::newRow("19200, 2 stop") << quint8(2) << 19200 << quint8(1) << QSerialPort::TwoStop;
    QTest::newRow("28800, 1.5 stop")
        << quint8(3) << 28800 << quint8(2) << QSerialPort::OneAndHalfStop;
    QTest::newRow("38400, 1 stop") << quint8(4) << 38400 << quint8(0) << QSerialPort::OneStop;
    QTest::newRow("57600, 2 stop") << quint8(5) << 57600 << quint8(1) << QSerialPort::TwoStop;
    QTest::newRow("76800, 1 stop") << quint8(247) << 76800 << quint8(0) << QSerialPort::OneStop;
}

void TestLink::configureOpen()
{
    QFETCH(quint8, address);
    QFETCH(qint32, baudRate);
    QFETCH(quint8, stopBitsIndex);
    QFETCH(QSerialPort::StopBits, stopBits);

    OPEN_LINE();
    link_com &link = line->link;
    link.configure(address, baudRate, 0, stopBitsIndex);

    QCOMPARE(link.closed, 0);
    QCOMPARE(link.address, address);
    // The i386 build runs under a user-mode emulator that does not pass on the ioctl for
    // rates without a termios constant; there only the standard rates can be checked.
    const QByteArray emulator = qgetenv("ZEMRA_EMULATED");
    if (!emulator.isEmpty() && (baudRate == 28800 || baudRate == 76800)) {
        qInfo("adapted under %s: rate %d not settable on an open port there, not compared",
              emulator.constData(), baudRate);
    } else {
        QCOMPARE(portOf(link).baudRate(QSerialPort::Input), baudRate);
        QCOMPARE(portOf(link).baudRate(QSerialPort::Output), baudRate);
    }
    QCOMPARE(portOf(link).parity(), QSerialPort::NoParity);
    QCOMPARE(portOf(link).stopBits(), stopBits);
    QCOMPARE(portOf(link).dataBits(), QSerialPort::Data8);
    QCOMPARE(portOf(link).flowControl(), QSerialPort::NoFlowControl);
    // The new address heads the next frame at once.
    QVERIFY(link.sendPdu(nullptr, 0));
    QCOMPARE(line->peer.read(3), withReferenceCrc(QByteArray(1, char(address))));
}

void TestLink::configureThenOpen()
{
    line = std::make_unique<LinkOnPseudoTerminal>();
    QVERIFY2(line->isValid(), qPrintable(line->errorString()));
    link_com &link = line->link;

    link.configure(7, 57600, 0, 1);
    QVERIFY2(link.openPortNamed(line->pty.path()), qPrintable(portOf(link).errorString()));

    QCOMPARE(link.closed, 0);
    QCOMPARE(portOf(link).baudRate(), 57600);
    QCOMPARE(portOf(link).parity(), QSerialPort::NoParity);
    QCOMPARE(portOf(link).stopBits(), QSerialPort::TwoStop);
    QCOMPARE(portOf(link).dataBits(), QSerialPort::Data8);
    QCOMPARE(portOf(link).flowControl(), QSerialPort::NoFlowControl);
    QVERIFY(link.sendPdu(nullptr, 0));
    QCOMPARE(line->peer.read(3), withReferenceCrc(bytes({0x07})));
}

void TestLink::sendPdu_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QByteArray>("frame"); // what the far end receives

    QTest::newRow("0 bytes") << QByteArray() << true << EmptyPduFrame;
    const QByteArray longest = counting(252, 0x10);
    QTest::newRow("252 bytes") << longest << true << withReferenceCrc('\x01' + longest);
    QTest::newRow("253 bytes") << counting(253) << false << QByteArray();
    QTest::newRow("256 bytes") << counting(256) << false << QByteArray();
}

void TestLink::sendPdu()
{
    QFETCH(QByteArray, pdu);
    QFETCH(bool, sent);
    QFETCH(QByteArray, frame);

    OPEN_LINE();
    QCOMPARE(line->link.sendPdu(raw(pdu), quint32(pdu.size())), sent);
    // Whatever was written arrives before the frame sent next.
    QVERIFY(line->link.sendPdu(nullptr, 0));
    QCOMPARE(line->peer.read(frame.size() + EmptyPduFrame.size()), frame + EmptyPduFrame);
    QCOMPARE(line->peer.read(1, 50), QByteArray());
}

void TestLink::sendPduOnClosedLink()
{
    const QByteArray pdu = bytes({0x03, 0x00, 0x00, 0x00, 0x06});
    {
        link_com neverOpened;
        neverOpened.configure(1, 9600, 0, 0);
        QVERIFY(!neverOpened.sendPdu(raw(pdu), quint32(pdu.size())));
    }
    OPEN_LINE();
    QVERIFY(line->link.closePort());

    QVERIFY(!line->link.sendPdu(raw(pdu), quint32(pdu.size())));
    QVERIFY(line->open());
    QVERIFY(line->link.sendPdu(nullptr, 0));
    QCOMPARE(line->peer.read(EmptyPduFrame.size() + 1, 200), EmptyPduFrame);
}

void TestLink::receivePdu_data()
{
    QTest::addColumn<QByteArray>("incoming");
    QTest::addColumn<bool>("buffered"); // taken in by the port before receivePdu runs
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("pdu");

    QTest::newRow("5-byte exception answer") << ExceptionAnswer << true << 2 << bytes({0x83, 0x02});
    QTest::newRow("answer still on the line")
        << ExceptionAnswer << false << 2 << bytes({0x83, 0x02});
    const QByteArray coordinates =
        bytes({0x03, 0x0C, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78});
    QTest::newRow("coordinates answer")
        << withReferenceCrc('\x01' + coordinates) << true << 14 << coordinates;
    const QByteArray longest = counting(252, 0x40);
    QTest::newRow("255-byte answer")
        << withReferenceCrc('\x01' + longest) << true << 252 << longest;
    // Address, function and a matching CRC: 4 bytes are no answer even so.
    QTest::newRow("4 bytes, then silence")
        << withReferenceCrc(bytes({0x01, 0x83})) << true << 0 << QByteArray();
    QTest::newRow("1 byte, then silence") << ExceptionAnswer.left(1) << true << 0 << QByteArray();
    QTest::newRow("nothing") << QByteArray() << true << 0 << QByteArray();
    QTest::newRow("another address")
        << withReferenceCrc(bytes({0x02, 0x83, 0x02})) << true << 0 << QByteArray();
    QTest::newRow("CRC bytes swapped")
        << bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC8, 0xC5}) << true << 0 << QByteArray();
    // The line-release glitch beside a good answer is line noise: the answer counts.
    const QByteArray answer = withReferenceCrc('\x01' + coordinates);
    QTest::newRow("answer, then 0x00") << answer + '\x00' << true << 14 << coordinates;
    QTest::newRow("answer, then 0xFF") << answer + '\xFF' << true << 14 << coordinates;
    QTest::newRow("0x00, then the answer") << '\x00' + answer << true << 14 << coordinates;
    QTest::newRow("0xFF, then the answer") << '\xFF' + answer << true << 14 << coordinates;
    QByteArray damaged = answer;
    damaged[5] = char(damaged[5] ^ 0x10);
    QTest::newRow("damaged answer, then 0x00") << damaged + '\x00' << true << 0 << QByteArray();
}

void TestLink::receivePdu()
{
    QFETCH(QByteArray, incoming);
    QFETCH(bool, buffered);
    QFETCH(int, length);
    QFETCH(QByteArray, pdu);

    OPEN_LINE();
    link_com &link = line->link;
    QVERIFY(line->peer.write(incoming));
    if (buffered)
        QTRY_COMPARE_WITH_TIMEOUT(portOf(link).bytesAvailable(), qint64(incoming.size()),
                                  ArrivalTimeout);

    PduBuffer buffer;
    buffer.fill(Canary);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(link.receivePdu(buffer.data()), length);
    const qint64 took = clock.elapsed();

    QCOMPARE(pduOf(buffer, length), pdu);
    QVERIFY(untouchedFrom(buffer, length));
    // Around an accepted answer, every other byte of the read was line noise.
    QCOMPARE(link.strayBytes, length > 0 ? qint64(incoming.size() - length - 3) : qint64(0));
    // One read consumed everything, accepted or not.
    QCOMPARE(portOf(link).bytesAvailable(), qint64(0));
    // A whole answer, or bytes that can never become one, are read at once; 4 bytes or
    // fewer could still grow into an answer and get the rest of the 100 ms.
    if (buffered && incoming.size() <= 4)
        QVERIFY2(took >= MoreInputWaitMs - WaitTolerance, qPrintable(QString::number(took)));
    if (buffered && incoming.size() >= 5)
        QVERIFY2(took < MoreInputWaitMs - WaitTolerance, qPrintable(QString::number(took)));

    // The next answer is read from its first byte.
    QVERIFY(line->peer.write(ExceptionAnswer));
    QTRY_COMPARE_WITH_TIMEOUT(portOf(link).bytesAvailable(), qint64(ExceptionAnswer.size()),
                              ArrivalTimeout);
    buffer.fill(Canary);
    QCOMPARE(link.receivePdu(buffer.data()), 2);
    QCOMPARE(pduOf(buffer, 2), bytes({0x83, 0x02}));
}

void TestLink::dropLateInput_data()
{
    QTest::addColumn<QByteArray>("late");
    QTest::addColumn<bool>("buffered"); // read into the port object already, or in the driver

    const QByteArray answer = withReferenceCrc(bytes({0x01, 0x03, 0x0C}) + counting(12, 0x10));
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("a late answer, read already") << answer << true;
    QTest::newRow("a late answer, in the driver") << answer << false;
    QTest::newRow("its tail") << answer.mid(5) << false;
    QTest::newRow("more than a frame buffer") << counting(300, 0x20) << false;
}

// What the port holds before a request answers an earlier one: dropped and counted, and the
// answer to the request sent after it is the one received.
void TestLink::dropLateInput()
{
    QFETCH(QByteArray, late);
    QFETCH(bool, buffered);

    OPEN_LINE();
    link_com &link = line->link;
    qint64 traced = 0;
    link.trace = [&](bool sent, const quint8 *, qint64 n) {
        if (!sent)
            traced += n;
    };
    QVERIFY(line->peer.write(late));
    if (buffered) {
        QTRY_COMPARE_WITH_TIMEOUT(portOf(link).bytesAvailable(), qint64(late.size()),
                                  ArrivalTimeout);
    } else {
        // In the driver, not yet read by the port object.
        const int fd = int(portOf(link).handle());
        const QDeadlineTimer limit(ArrivalTimeout);
        int waiting = 0;
        while (::ioctl(fd, FIONREAD, &waiting) == 0 && waiting < late.size() && !limit.hasExpired())
            QThread::msleep(1);
        QCOMPARE(waiting, late.size());
        QCOMPARE(portOf(link).bytesAvailable(), qint64(0));
    }
    link.dropLateInput();
    QCOMPARE(link.lateBytes, qint64(late.size()));
    QCOMPARE(traced, qint64(late.size()));
    QCOMPARE(portOf(link).bytesAvailable(), qint64(0));

    const QByteArray ref = bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x01});
    QVERIFY(link.sendPdu(reinterpret_cast<const quint8 *>(ref.constData() + 1), 5));
    QCOMPARE(line->peer.read(8, ArrivalTimeout), withReferenceCrc(ref));
    const QByteArray captured = bytes({0x01, 0x01, 0x01, 0x01});
    QVERIFY(line->peer.write(withReferenceCrc(captured)));
    PduBuffer buffer;
    QCOMPARE(link.receivePdu(buffer.data()), 3);
    QCOMPARE(pduOf(buffer, 3), captured.mid(1));
    QCOMPARE(link.lateBytes, qint64(late.size()));
}

void TestLink::receiveLongerThanOneRead()
{
    OPEN_LINE();
    link_com &link = line->link;
    // 256 bytes that would pass the CRC check, then a whole 44-byte answer.
    const QByteArray first = withReferenceCrc('\x01' + counting(253, 0x20));
    const QByteArray secondPdu = counting(41, 0x80);
    const QByteArray second = withReferenceCrc('\x01' + secondPdu);
    QCOMPARE(first.size() + second.size(), 300);
    QVERIFY(line->peer.write(first + second));
    QTRY_COMPARE_WITH_TIMEOUT(portOf(link).bytesAvailable(), qint64(300), ArrivalTimeout);

    PduBuffer buffer;
    buffer.fill(Canary);
    QCOMPARE(link.receivePdu(buffer.data()), 0);
    QVERIFY(untouchedFrom(buffer, 0));
    QCOMPARE(portOf(link).bytesAvailable(), qint64(44));

    QCOMPARE(link.receivePdu(buffer.data()), 41);
    QCOMPARE(pduOf(buffer, 41), secondPdu);
    QCOMPARE(portOf(link).bytesAvailable(), qint64(0));
}

void TestLink::receivePduOnClosedLink()
{
    PduBuffer buffer;
    buffer.fill(Canary);
    {
        link_com neverOpened;
        QCOMPARE(neverOpened.receivePdu(buffer.data()), 0);
        QVERIFY(untouchedFrom(buffer, 0));
    }
    OPEN_LINE();
    QVERIFY(line->peer.write(ExceptionAnswer));
    QTRY_COMPARE_WITH_TIMEOUT(portOf(line->link).bytesAvailable(), qint64(ExceptionAnswer.size()),
                              ArrivalTimeout);
    QVERIFY(line->link.closePort());

    QCOMPARE(line->link.receivePdu(buffer.data()), 0);
    QVERIFY(untouchedFrom(buffer, 0));
}

void TestLink::receiveAnswerInPieces_data()
{
    QTest::addColumn<bool>("echo");      // the adapter hands the request back first
    QTest::addColumn<int>("firstPiece"); // bytes waiting when receivePdu is called
    QTest::addColumn<int>("pieceSize");  // then the rest in pieces of this size
    QTest::addColumn<int>("pauseMs");    // with this pause before each
    QTest::addColumn<bool>("accepted");

    // The link waits up to its 100 ms limit for the rest of an answer. The pieces that must
    // make it are all in within a third of it (32 ms at the most): a busy machine that
    // stretches the pauses threefold still delivers them in time.
    QTest::newRow("9 bytes in, the rest 8 ms later") << false << 9 << 8 << 8 << true;
    QTest::newRow("two bytes at a time, 3 ms apart") << false << 1 << 2 << 3 << true;
    QTest::newRow("nothing in, then byte by byte") << false << 0 << 1 << 1 << true;
    // A USB adapter hands the bytes over when its latency timer fires: the pauses between
    // its chunks say nothing about where the answer ends.
    QTest::newRow("adapter chunks of 8 bytes, 16 ms apart") << false << 8 << 8 << 16 << true;
    // Many times the 3.5-character gap of the 9600-baud line (4 ms): the answer's length ends
    // it, not a pause.
    QTest::newRow("9 bytes in, the rest 30 ms later") << false << 9 << 8 << 30 << true;
    // Past the 100 ms limit the part that came is judged alone. The rest comes three times
    // the limit late, so that a link held up by a busy machine still finds it missing, while
    // a link that waited for it would take it in and fail the case.
    QTest::newRow("9 bytes in, the rest 300 ms later") << false << 9 << 8 << 300 << false;
    // The adapter's copy of the request is dropped and the answer behind it judged.
    QTest::newRow("echo and answer together") << true << 25 << 1 << 0 << true;
    QTest::newRow("echo and answer in 16 ms chunks") << true << 9 << 8 << 16 << true;
    QTest::newRow("echo, the answer 30 ms later") << true << 8 << 17 << 30 << true;
    QTest::newRow("half the echo, the rest 300 ms later") << true << 4 << 21 << 300 << false;
}

void TestLink::receiveAnswerInPieces()
{
    QFETCH(bool, echo);
    QFETCH(int, firstPiece);
    QFETCH(int, pieceSize);
    QFETCH(int, pauseMs);
    QFETCH(bool, accepted);

    line = std::make_unique<LinkOnPseudoTerminal>();
    QVERIFY2(line->isValid(), qPrintable(line->errorString()));
    QVERIFY(line->open(1, 9600));
    link_com &link = line->link;
    const QByteArray pdu =
        bytes({0x03, 0x0C, 0x00, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78});
    QByteArray incoming = withReferenceCrc('\x01' + pdu);
    if (echo) {
        // The coordinates read, as the link frames it and the adapter hands it back.
        const QByteArray request = bytes({0x03, 0x00, 0x00, 0x00, 0x06});
        QVERIFY(link.sendPdu(raw(request), quint32(request.size())));
        const QByteArray frame = withReferenceCrc('\x01' + request);
        QCOMPARE(line->peer.read(frame.size(), 200), frame);
        incoming.prepend(frame);
    }
    if (firstPiece > 0) {
        QVERIFY(line->peer.write(incoming.left(firstPiece)));
        QTRY_COMPARE_WITH_TIMEOUT(portOf(link).bytesAvailable(), qint64(firstPiece),
                                  ArrivalTimeout);
    }
    // The device goes on sending while the link reads.
    SerialPeer &peer = line->peer;
    std::thread device([&peer, &incoming, firstPiece, pieceSize, pauseMs] {
        for (int at = firstPiece; at < incoming.size(); at += pieceSize) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            peer.write(incoming.mid(at, pieceSize));
        }
    });

    PduBuffer buffer;
    buffer.fill(Canary);
    const int length = link.receivePdu(buffer.data());
    device.join();
    if (accepted) {
        QCOMPARE(length, int(pdu.size()));
        QCOMPARE(pduOf(buffer, length), pdu);
        return;
    }
    // Judged bad, and the rest is left for the next call. Where the whole answer is behind
    // the echo's tail, that call finds it: those bytes were line noise to it, as to a
    // listener on the bus. A piece of an answer is judged bad again.
    QCOMPARE(length, 0);
    QVERIFY(untouchedFrom(buffer, 0));
    const int answerSize = int(pdu.size()) + 3;
    const int rest = int(incoming.size()) - firstPiece;
    if (rest > answerSize) {
        QCOMPARE(link.receivePdu(buffer.data()), int(pdu.size()));
        QCOMPARE(pduOf(buffer, int(pdu.size())), pdu);
        QCOMPARE(link.strayBytes, qint64(rest - answerSize));
    } else {
        QCOMPARE(link.receivePdu(buffer.data()), 0);
        QVERIFY(untouchedFrom(buffer, 0));
    }
}

void TestLink::lowLatencyOnUart_data()
{
    QTest::addColumn<bool>("setBefore");
    QTest::newRow("flag off before") << false;
    QTest::newRow("flag on before") << true;
}

// The link asks the driver for low latency while it holds the port and leaves the flag as
// it found it. A UART driver keeps the flag; the machine's first one serves as the example.
void TestLink::lowLatencyOnUart()
{
    QFETCH(bool, setBefore);
    const char *const uart = "/dev/ttyS0";
    const int fd = ::open(uart, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !lowlatency::isSet(fd)) {
        if (fd >= 0)
            ::close(fd);
        QSKIP("no UART with a low-latency setting to try (needs /dev/ttyS0 and root)");
    }
    const bool original = *lowlatency::isSet(fd);
    const auto put = [fd](bool on) {
        if (on)
            lowlatency::enable(fd);
        else
            lowlatency::restore(fd, false);
        return lowlatency::isSet(fd) == std::optional<bool>(on);
    };
    if (!put(!setBefore) || !put(setBefore)) {
        // qemu-user passes the query on but not the change.
        put(original);
        ::close(fd);
        QSKIP("the UART's driver reports the flag but does not let it change here");
    }

    link_com link;
    const bool opened = link.openPortNamed(QString::fromLatin1(uart));
    const std::optional<bool> whileOpen =
        opened ? lowlatency::isSet(int(portOf(link).handle())) : std::nullopt;
    link.closePort();
    const std::optional<bool> afterClose = lowlatency::isSet(fd);
    put(original);
    ::close(fd);

    QVERIFY(opened);
    QCOMPARE(whileOpen, std::optional<bool>(true));
    QCOMPARE(afterClose, std::optional<bool>(setBefore));
}

// A pseudo-terminal has no such setting: the port is used as it is.
void TestLink::lowLatencyOnPseudoTerminal()
{
    OPEN_LINE();
    QCOMPARE(lowlatency::isSet(int(portOf(line->link).handle())), std::nullopt);
    QVERIFY(line->peer.write(ExceptionAnswer));
    PduBuffer buffer;
    QCOMPARE(line->link.receivePdu(buffer.data()), 2);
}

void TestLink::latencyTimer_data()
{
    QTest::addColumn<QString>("port");            // as the technician names it
    QTest::addColumn<QByteArray>("latencyTimer"); // the driver's file; null: none
    QTest::addColumn<int>("ms");                  // -1: nothing reported

    QTest::newRow("FTDI default") << "ttyUSB7" << QByteArray("16\n") << 16;
    QTest::newRow("after the low-latency request") << "/dev/ttyUSB7" << QByteArray("1\n") << 1;
    QTest::newRow("a stable name that links to the port") << "by-id" << QByteArray("2\n") << 2;
    QTest::newRow("no such file: a driver without a timer") << "ttyUSB7" << QByteArray() << -1;
    QTest::newRow("0 is no timer") << "ttyUSB7" << QByteArray("0\n") << -1;
    QTest::newRow("past the chip's range") << "ttyUSB7" << QByteArray("256\n") << -1;
    QTest::newRow("not a number") << "ttyUSB7" << QByteArray("fast\n") << -1;
}

// The adapter's latency timer as its driver publishes it, under a sysfs of the test's own.
void TestLink::latencyTimer()
{
    QFETCH(QString, port);
    QFETCH(QByteArray, latencyTimer);
    QFETCH(int, ms);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString device = root.filePath(QStringLiteral("sys/class/tty/ttyUSB7/device"));
    QVERIFY(QDir().mkpath(device));
    if (!latencyTimer.isNull()) {
        QFile timer(device + QStringLiteral("/latency_timer"));
        QVERIFY(timer.open(QIODevice::WriteOnly));
        timer.write(latencyTimer);
    }
    // A stable name is a link to the port's own node, whose name sysfs knows.
    QFile node(root.filePath(QStringLiteral("ttyUSB7")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(node.fileName(), root.filePath(QStringLiteral("by-id"))));
    if (port == QLatin1String("by-id"))
        port = root.filePath(port);

    const std::optional<int> read =
        lowlatency::latencyTimerMs(port, root.filePath(QStringLiteral("sys")));
    QCOMPARE(read.value_or(-1), ms);
}

ZEMRA_TEST_GUILESS_MAIN_PRIVATE_PORTS(TestLink)
// The window's configure keeps the panel's rule for every index, yet the link knows whether
// the line holds a device's setting: a pseudo-terminal takes none with parity, and stick
// parity or 1.5 stop bits are no setting of a device.
void TestLink::configureSaysWhetherTheLineHolds_data()
{
    QTest::addColumn<quint8>("parityIndex");
    QTest::addColumn<quint8>("stopBitsIndex");
    QTest::addColumn<QSerialPort::Parity>("parity");
    QTest::addColumn<QSerialPort::StopBits>("stopBits");
    QTest::addColumn<bool>("holds");

    using P = QSerialPort;
    QTest::newRow("factory") << quint8(0) << quint8(1) << P::NoParity << P::TwoStop << true;
    QTest::newRow("none, 1 stop bit")
        << quint8(0) << quint8(0) << P::NoParity << P::OneStop << true;
    // The port object believes it set the parity; the line did not keep it.
    QTest::newRow("even, refused")
        << quint8(1) << quint8(1) << P::EvenParity << P::TwoStop << false;
    QTest::newRow("1.5 stop bits")
        << quint8(0) << quint8(2) << P::NoParity << P::OneAndHalfStop << false;
    QTest::newRow("beyond mark and 1.5: the setting before kept")
        << quint8(5) << quint8(3) << P::OddParity << P::TwoStop << false;
}

void TestLink::configureSaysWhetherTheLineHolds()
{
    QFETCH(quint8, parityIndex);
    QFETCH(quint8, stopBitsIndex);
    QFETCH(QSerialPort::Parity, parity);
    QFETCH(QSerialPort::StopBits, stopBits);
    QFETCH(bool, holds);

    OPEN_LINE();
    link_com &link = line->link;
    // From a refused setting, so that a line that holds has been told so again.
    QVERIFY(!link.configure(1, serial::LineSetting{9600, Parity::Odd, serial::StopBits::Two}));
    QVERIFY(!link.settingHeld());
    link.configure(3, 19200, parityIndex, stopBitsIndex);
    QCOMPARE(link.settingHeld(), holds);
    QCOMPARE(link.address, quint8(3));
    QCOMPARE(portOf(link).parity(), parity);
    QCOMPARE(portOf(link).stopBits(), stopBits);
    QCOMPARE(portOf(link).baudRate(), 19200);
}

// A pseudo-terminal keeps speed and stop bits but quietly drops any parity, which the port
// object believes it set for some parities: the transport reads the line back.
void TestLink::transportSaysWhatTheLineDidNotKeep_data()
{
    QTest::addColumn<serial::LineSetting>("setting");
    QTest::addColumn<bool>("kept");

    using P = Parity;
    using S = serial::StopBits;
    QTest::newRow("factory framing") << serial::LineSetting{19200, P::None, S::Two} << true;
    QTest::newRow("none, 1 stop bit") << serial::LineSetting{38400, P::None, S::One} << true;
    QTest::newRow("even") << serial::LineSetting{9600, P::Even, S::One} << false;
    QTest::newRow("odd, which the port object takes")
        << serial::LineSetting{9600, P::Odd, S::Two} << false;
}

void TestLink::transportSaysWhatTheLineDidNotKeep()
{
    QFETCH(serial::LineSetting, setting);
    QFETCH(bool, kept);

    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    serial::Transport transport;
    QVERIFY2(transport.open(pty.path(), QIODevice::ReadOnly), qPrintable(transport.errorString()));
    QCOMPARE(transport.apply(setting), kept);
    const LineSettings held = pty.lineSettings();
    QVERIFY(held.valid);
    QCOMPARE(held.parity, 'N');
    QCOMPARE(held.dataBits, 8);
    if (kept) {
        QCOMPARE(held.baudRate, setting.baud);
        QCOMPARE(held.stopBits, setting.stopBits == serial::StopBits::Two ? 2 : 1);
    }
    // Checking on: a damaged character is dropped, not marked and not passed on.
    QVERIFY(transport.checkParity(true));
    termios tio{};
    QCOMPARE(::tcgetattr(int(transport.port().handle()), &tio), 0);
    QCOMPARE(tio.c_iflag & (INPCK | IGNPAR | PARMRK), tcflag_t(INPCK | IGNPAR));
}

void TestLink::transportReadsAgainstADeadline()
{
    PseudoTerminal pty;
    QVERIFY2(pty.isValid(), qPrintable(pty.errorString()));
    serial::Transport transport;
    QVERIFY2(transport.open(pty.path(), QIODevice::ReadOnly), qPrintable(transport.errorString()));
    std::array<quint8, 16> bytes{};
    // Silence: the wait ends at its deadline with nothing, and not before it. The bound is
    // loose below (a timer may fire a little early) and none above: a loaded machine is late.
    constexpr int SilenceMs = 100;
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(transport.read(bytes.data(), qint64(bytes.size()), SilenceMs), qint64(0));
    QVERIFY2(waited.elapsed() >= SilenceMs * 8 / 10, qPrintable(QString::number(waited.elapsed())));
    // What came is read at once, at most the room given.
    QVERIFY(pty.peer().write(QByteArray::fromHex("0103000000064409")));
    qint64 n = 0;
    QDeadlineTimer limit(10000);
    while (n == 0 && !limit.hasExpired())
        n = transport.read(bytes.data(), 4, 1000);
    QCOMPARE(n, qint64(4));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(bytes.data()), 4),
             QByteArray::fromHex("01030000"));
    transport.discardInput();
    QCOMPARE(transport.read(bytes.data(), qint64(bytes.size()), 20), qint64(0));
    transport.close();
    QCOMPARE(transport.read(bytes.data(), qint64(bytes.size()), 20), qint64(-1));
}

#include "tst_link.moc"
