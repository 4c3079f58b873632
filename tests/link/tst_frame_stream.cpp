// The overheard bus split into frames: requests and answers by order, length and CRC, in any
// chunking, and what a damaged line costs.

#include "link/frame_stream.h"
#include "referencecrc.h"

#include <QRandomGenerator>
#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

const QByteArray coordinatesRequest = withReferenceCrc(bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06}));
const QByteArray coordinatesAnswer = withReferenceCrc(bytes(
    {0x01, 0x03, 0x0C, 0x12, 0x34, 0x00, 0x01, 0xFF, 0xFE, 0xFF, 0xFF, 0x00, 0x11, 0x00, 0x00}));
const QByteArray coilRequest = withReferenceCrc(bytes({0x01, 0x01, 0x00, 0x00, 0x00, 0x01}));
const QByteArray coilAnswer = withReferenceCrc(bytes({0x01, 0x01, 0x01, 0x01}));
// The reference-mark search: two zero registers at 0, byte count 4 at offset 6.
const QByteArray searchRequest =
    withReferenceCrc(bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00}));
const QByteArray writeAnswer = withReferenceCrc(bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02}));
const QByteArray exceptionAnswer = withReferenceCrc(bytes({0x01, 0x83, 0x04}));

// A frame of length bytes, as its head's byte count announces it: the head, 0xFF (which no
// frame begins with) up to the CRC, and a CRC that holds over them all.
QByteArray overlong(const QByteArray &head, int length)
{
    return withReferenceCrc(head + QByteArray(length - head.size() - 2, char(0xFF)));
}

// One exchange of each kind the window makes, back to back as on a busy line.
QByteArray busyLine()
{
    return coordinatesRequest + coordinatesAnswer + coilRequest + coilAnswer + searchRequest +
           writeAnswer + coordinatesRequest + exceptionAnswer;
}

QByteArray damaged(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0xFF);
    return frame;
}

struct Split
{
    QStringList events;
    QMap<qint64, QString> frames; // each frame's event by its offset
    QString fault; // a broken promise of the splitter: gaps, overlaps, bytes that differ
};

// Feeds stream in chunks of the given sizes, taken in turn, and names what comes out: "R 01
// 03 ..." and "A ..." for frames, "bad A 17" for a damaged frame, "skip 3" for noise. Checks
// on the way that the events cover the stream without gap or overlap and carry its bytes.
Split split(const QByteArray &stream, const std::vector<int> &chunks)
{
    Split result;
    rtu::FrameStream splitter;
    qint64 covered = 0;
    const auto take = [&] {
        rtu::StreamEvent e;
        while (splitter.next(e)) {
            if (e.offset != covered)
                result.fault +=
                    QStringLiteral("event at %1, expected at %2; ").arg(e.offset).arg(covered);
            const QByteArray seen(reinterpret_cast<const char *>(e.bytes), int(e.length));
            if (seen != stream.mid(int(e.offset), int(e.length)))
                result.fault += QStringLiteral("bytes at %1 differ; ").arg(e.offset);
            covered = e.offset + qint64(e.length);
            const QString role = e.role == rtu::FrameRole::Request ? "R" : "A";
            switch (e.kind) {
            case rtu::Verdict::Whole:
                if (e.length > rtu::MaxFrameLength)
                    result.fault += QStringLiteral("a frame of %1 bytes; ").arg(e.length);
                result.events << role + QLatin1Char(' ') + QString::fromLatin1(seen.toHex(' '));
                result.frames.insert(e.offset, result.events.constLast());
                break;
            case rtu::Verdict::BadCrc:
                result.events << QStringLiteral("bad %1 %2").arg(role).arg(e.length);
                break;
            case rtu::Verdict::Noise:
                result.events << QStringLiteral("skip %1").arg(e.length);
                break;
            default:
                result.fault += QStringLiteral("verdict %1; ").arg(rtu::verdictName(e.kind));
                break;
            }
        }
    };
    int at = 0;
    for (std::size_t c = 0; at < stream.size(); c = (c + 1) % chunks.size()) {
        const QByteArray chunk = stream.mid(at, chunks[c]);
        std::size_t fed = 0;
        while (fed < std::size_t(chunk.size())) {
            const std::size_t taken =
                splitter.append(reinterpret_cast<const quint8 *>(chunk.constData()) + fed,
                                std::size_t(chunk.size()) - fed);
            if (taken == 0) {
                result.fault += QStringLiteral("no room at %1; ").arg(at + int(fed));
                return result;
            }
            fed += taken;
            take();
        }
        at += chunk.size();
    }
    splitter.finish();
    take();
    if (covered != stream.size())
        result.fault += QStringLiteral("%1 of %2 bytes reported; ").arg(covered).arg(stream.size());
    if (splitter.received() != stream.size())
        result.fault += QStringLiteral("received %1; ").arg(splitter.received());
    return result;
}

QString r(const QByteArray &frame)
{
    return QStringLiteral("R ") + QString::fromLatin1(frame.toHex(' '));
}

QString a(const QByteArray &frame)
{
    return QStringLiteral("A ") + QString::fromLatin1(frame.toHex(' '));
}

QStringList busyLineEvents()
{
    return {r(coordinatesRequest), a(coordinatesAnswer), r(coilRequest),        a(coilAnswer),
            r(searchRequest),      a(writeAnswer),       r(coordinatesRequest), a(exceptionAnswer)};
}

} // namespace

class TestFrameStream : public QObject
{
    Q_OBJECT

private slots:
    void chunkings_data();
    void chunkings();
    void streams_data();
    void streams();
    void strayByteCostsAtMostItsFrame();
    void noiseIsReportedWithoutWaitingForever();
    void damagedLineCostsOnlyTheDamagedFrames_data();
    void damagedLineCostsOnlyTheDamagedFrames();
};

void TestFrameStream::chunkings_data()
{
    QTest::addColumn<std::vector<int>>("chunks");

    QTest::newRow("whole") << std::vector<int>{100000};
    QTest::newRow("byte by byte") << std::vector<int>{1};
    QTest::newRow("pairs") << std::vector<int>{2};
    QTest::newRow("7s") << std::vector<int>{7};
    // What an adapter with a 16 ms timer hands over at 19200 baud.
    QTest::newRow("16 ms at 19200") << std::vector<int>{28};
    QTest::newRow("uneven") << std::vector<int>{3, 1, 9, 2, 30, 5};
}

void TestFrameStream::chunkings()
{
    QFETCH(std::vector<int>, chunks);
    // Three rounds: the buffer is compacted and refilled many times over.
    const QByteArray line = busyLine() + busyLine() + busyLine();
    const Split s = split(line, chunks);
    QVERIFY2(s.fault.isEmpty(), qPrintable(s.fault));
    QCOMPARE(s.events, busyLineEvents() + busyLineEvents() + busyLineEvents());
}

void TestFrameStream::streams_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("events");

    const QByteArray otherAnswer =
        withReferenceCrc(bytes({0x02, 0x03, 0x0C, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0}));
    const QByteArray settingsB =
        withReferenceCrc(bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x02, 0x0C, 0x00, 0x18}));
    // A function the device does not know, and the answer of a device that does.
    const QByteArray identification = withReferenceCrc(bytes({0x01, 0x2B, 0x0E, 0x01, 0x00}));
    const QByteArray identificationAnswer = withReferenceCrc(
        bytes({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x5A, 0x45}));

    // Its values put a whole request of another function inside it (address 3, function
    // 0x0C, CRC 01 45): the answer the request just heard announces is waited on whole.
    const QByteArray answerWithAFrameInside =
        withReferenceCrc(bytes({0x01, 0x03, 0x0C, 0x01, 0x45, 0, 0, 0x01, 0x45, 0, 0, 0, 0, 0, 0}));

    QTest::newRow("back to back") << busyLine() << busyLineEvents();
    // A byte count past the longest frame (255 bytes), whose CRC holds over that many bytes:
    // taken for a frame only when the whole of it came in one read.
    QTest::newRow("coordinates answer of 260 bytes")
        << coordinatesRequest + overlong(bytes({0x01, 0x03, 0xFF}), 260) + coilRequest
        << QStringList{r(coordinatesRequest), "skip 255", "skip 5", r(coilRequest)};
    QTest::newRow("read/write answer of 260 bytes")
        << overlong(bytes({0x17, 0x17, 0xFF}), 260) + coilRequest
        << QStringList{"skip 255", "skip 5", r(coilRequest)};
    QTest::newRow("event log answer of 260 bytes")
        << overlong(bytes({0x12, 0x0C, 0xFF}), 260) + coilRequest
        << QStringList{"skip 255", "skip 5", r(coilRequest)};
    // The longest a function announces, 250 bytes of values, is a frame; one byte more is not.
    const QByteArray longestAnswer = overlong(bytes({0x01, 0x03, 0xFA}), 255);
    QTest::newRow("coordinates answer of 255 bytes")
        << coordinatesRequest + longestAnswer + coilRequest
        << QStringList{r(coordinatesRequest), a(longestAnswer), r(coilRequest)};
    QTest::newRow("coil answer of 256 bytes")
        << coilRequest + overlong(bytes({0x01, 0x01, 0xFB}), 256) + coilRequest
        << QStringList{r(coilRequest), "skip 255", "skip 1", r(coilRequest)};
    QTest::newRow("write request of 263 bytes")
        << overlong(bytes({0x01, 0x10, 0x00, 0x00, 0x00, 0x7F, 0xFE}), 263) + coilRequest
        << QStringList{"skip 255", "skip 8", r(coilRequest)};
    QTest::newRow("an answer whose values hold a frame")
        << coordinatesRequest + answerWithAFrameInside + coilRequest
        << QStringList{r(coordinatesRequest), a(answerWithAFrameInside), r(coilRequest)};
    QTest::newRow("no answer: request after request")
        << coordinatesRequest + coilRequest + coilAnswer
        << QStringList{r(coordinatesRequest), r(coilRequest), a(coilAnswer)};
    QTest::newRow("answer from another address")
        << coordinatesRequest + otherAnswer + coilRequest
        << QStringList{r(coordinatesRequest), a(otherAnswer), r(coilRequest)};
    QTest::newRow("bad CRC answer")
        << coordinatesRequest + damaged(coordinatesAnswer) + coilRequest + coilAnswer
        << QStringList{r(coordinatesRequest), "bad A 17", r(coilRequest), a(coilAnswer)};
    QTest::newRow("bad CRC request") << damaged(coordinatesRequest) + coilRequest + coilAnswer
                                     << QStringList{"bad R 8", r(coilRequest), a(coilAnswer)};
    QTest::newRow("bad CRC answer with noise after it")
        << coilRequest + damaged(coilAnswer) + bytes({0x00, 0x00}) + coordinatesRequest
        << QStringList{r(coilRequest), "bad A 6", "skip 2", r(coordinatesRequest)};
    // An answer carries the function asked: another function from the same address is the
    // master's next request, its predecessor unanswered.
    QTest::newRow("damaged request after an unanswered one")
        << coordinatesRequest + damaged(coilRequest) + coordinatesRequest
        << QStringList{r(coordinatesRequest), "bad R 8", r(coordinatesRequest)};
    QTest::newRow("stray byte before an answer")
        << coordinatesRequest + bytes({0x5A}) + coordinatesAnswer + coilRequest
        << QStringList{r(coordinatesRequest), "skip 1", a(coordinatesAnswer), r(coilRequest)};
    QTest::newRow("four stray bytes before an answer")
        << coordinatesRequest + bytes({0x9C, 0x01, 0x10, 0xE3}) + coordinatesAnswer
        << QStringList{r(coordinatesRequest), "skip 4", a(coordinatesAnswer)};
    QTest::newRow("ЗЕМРА-Б settings write, byte count 4")
        << settingsB + writeAnswer << QStringList{r(settingsB), a(writeAnswer)};
    QTest::newRow("exception answer")
        << coordinatesRequest + exceptionAnswer + coordinatesRequest
        << QStringList{r(coordinatesRequest), a(exceptionAnswer), r(coordinatesRequest)};
    QTest::newRow("unknown function, then the window's poll")
        << identification + identificationAnswer + coordinatesRequest + coordinatesAnswer
        << QStringList{r(identification), a(identificationAnswer), r(coordinatesRequest),
                       a(coordinatesAnswer)};
    QTest::newRow("listening starts inside a frame")
        << coordinatesAnswer.mid(5) + coilRequest + coilAnswer
        << QStringList{"skip 12", r(coilRequest), a(coilAnswer)};
    QTest::newRow("the run ends inside a frame") << coordinatesRequest + coordinatesAnswer.left(10)
                                                 << QStringList{r(coordinatesRequest), "skip 10"};
    // A bus heard at a wrong speed reads as runs of 0xFF and 0x00, and the CRC of FF FF is 0:
    // FF FF 00 00 00 would be an exception answer from address 255, which no one has.
    QTest::newRow("0xFF and 0x00 of a line at a wrong speed")
        << QByteArray(6, '\xFF') + QByteArray(30, '\x00') << QStringList{"skip 36"};
}

void TestFrameStream::streams()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, events);
    for (const std::vector<int> &chunks : {std::vector<int>{100000}, std::vector<int>{1}}) {
        const Split s = split(stream, chunks);
        QVERIFY2(s.fault.isEmpty(), qPrintable(s.fault));
        QVERIFY2(s.events == events, qPrintable(s.events.join(QStringLiteral(" | "))));
    }
}

void TestFrameStream::strayByteCostsAtMostItsFrame()
{
    // Every value a stray byte can have, before the answer in the middle of a busy line:
    // every other frame is still found, and almost always the answer too.
    const QByteArray before = busyLine() + coordinatesRequest;
    const QByteArray after = coilRequest + coilAnswer + searchRequest + writeAnswer;
    const QStringList wanted = busyLineEvents() + QStringList{r(coordinatesRequest)};
    const QStringList wantedAfter = {r(coilRequest), a(coilAnswer), r(searchRequest),
                                     a(writeAnswer)};
    int lost = 0;
    for (int value = 0; value < 256; ++value) {
        const QByteArray stream = before + char(value) + coordinatesAnswer + after;
        const Split s = split(stream, {16});
        QVERIFY2(s.fault.isEmpty(), qPrintable(s.fault));
        QVERIFY2(s.events.mid(0, wanted.size()) == wanted, qPrintable(QString::number(value)));
        QVERIFY2(s.events.mid(s.events.size() - wantedAfter.size()) == wantedAfter,
                 qPrintable(QStringLiteral("stray %1: %2").arg(value).arg(s.events.join('|'))));
        lost += !s.events.contains(a(coordinatesAnswer));
    }
    QVERIFY2(lost <= 2, qPrintable(QStringLiteral("%1 answers lost").arg(lost)));
}

void TestFrameStream::noiseIsReportedWithoutWaitingForever()
{
    // What a receiver at the wrong speed makes of a line: idle level and breaks. Reported as
    // noise while the run goes on, in pieces of at most one frame, at most two frames'
    // worth behind; the rest when the run ends.
    rtu::FrameStream splitter;
    const QByteArray noise(1000, char(0x00));
    qint64 reported = 0;
    int fed = 0;
    while (fed < noise.size()) {
        fed += int(splitter.append(reinterpret_cast<const quint8 *>(noise.constData()) + fed,
                                   std::size_t(noise.size() - fed)));
        rtu::StreamEvent e;
        while (splitter.next(e)) {
            QCOMPARE(e.kind, rtu::Verdict::Noise);
            QVERIFY(e.length <= rtu::MaxFrameLength);
            reported += qint64(e.length);
        }
    }
    QVERIFY2(reported >= 1000 - 2 * qint64(rtu::MaxFrameLength),
             qPrintable(QString::number(reported)));
    splitter.finish();
    rtu::StreamEvent e;
    while (splitter.next(e)) {
        QCOMPARE(e.kind, rtu::Verdict::Noise);
        reported += qint64(e.length);
    }
    QCOMPARE(reported, qint64(1000));
}

void TestFrameStream::damagedLineCostsOnlyTheDamagedFrames_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<std::vector<int>>("chunks");

    QTest::newRow("seed 1, uneven chunks") << 20261215u << std::vector<int>{1, 16, 5, 64, 3};
    QTest::newRow("seed 2, byte by byte") << 2u << std::vector<int>{1};
    QTest::newRow("seed 3, 16 ms at 38400") << 3u << std::vector<int>{56};
    QTest::newRow("seed 4, whole") << 4u << std::vector<int>{1 << 20};
}

void TestFrameStream::damagedLineCostsOnlyTheDamagedFrames()
{
    QFETCH(quint32, seed);
    QFETCH(std::vector<int>, chunks);
    // A long poll of two devices with every kind of damage mixed in at random (a fixed
    // seed): every intact frame must be found, as what it is, whatever came before it.
    QRandomGenerator random(seed);
    // Another master's function beside the device's: its length is not known, only its CRC.
    const QByteArray identification = withReferenceCrc(bytes({0x01, 0x2B, 0x0E, 0x01, 0x00}));
    const QByteArray identified = withReferenceCrc(
        bytes({0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x5A, 0x45}));
    QByteArray line;
    QMap<qint64, QString> intact; // each intact frame by its offset
    const auto add = [&](const QByteArray &frame, bool isRequest) {
        intact.insert(line.size(), isRequest ? r(frame) : a(frame));
        line += frame;
    };
    for (int i = 0; i < 3000; ++i) {
        const quint8 address = random.bounded(2) ? 0x01 : 0x11;
        const bool coil = random.bounded(2);
        QByteArray ask = coil ? coilRequest : coordinatesRequest;
        QByteArray reply = random.bounded(10) == 0 ? exceptionAnswer
                           : coil                  ? coilAnswer
                                                   : coordinatesAnswer;
        ask[0] = char(address);
        reply[0] = char(address);
        ask = withReferenceCrc(ask.left(ask.size() - 2));
        reply = withReferenceCrc(reply.left(reply.size() - 2));
        switch (random.bounded(13)) {
        case 12:
            add(identification, true);
            add(identified, false);
            break;
        case 0: // the answer is lost
            add(ask, true);
            break;
        case 1: // the answer is damaged
            add(ask, true);
            line += damaged(reply);
            break;
        case 2: // the request is damaged, and nobody answers
            line += damaged(ask);
            break;
        case 3: // noise before the answer
            add(ask, true);
            for (int n = 1 + int(random.bounded(4)); n > 0; --n)
                line += char(random.bounded(256));
            add(reply, false);
            break;
        default:
            add(ask, true);
            add(reply, false);
        }
    }
    const Split s = split(line, chunks);
    QVERIFY2(s.fault.isEmpty(), qPrintable(s.fault));
    QStringList lost;
    for (auto it = intact.cbegin(); it != intact.cend(); ++it)
        if (s.frames.value(it.key()) != it.value())
            lost << QStringLiteral("%1 at %2 (found: %3)")
                        .arg(it.value())
                        .arg(it.key())
                        .arg(s.frames.value(it.key()));
    QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 intact frames lost, first: %3")
                                            .arg(lost.size())
                                            .arg(intact.size())
                                            .arg(lost.value(0))));
    // A frame made by chance of damage and the bytes after it would show here.
    QCOMPARE(s.frames.size(), intact.size());
}

QTEST_APPLESS_MAIN(TestFrameStream)
#include "tst_frame_stream.moc"
