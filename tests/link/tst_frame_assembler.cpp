// The one receive judgement of every program: what came back for a request, with the
// adapter's echo left out, framed by the length its function code and byte count announce.
// Frames are written out byte by byte, their CRCs from the reference CRC.

#include "link/frame_assembler.h"
#include "link/rtu_frame.h"
#include "referencecrc.h"

#include <QtTest>

#include <algorithm>

namespace {

const quint8 *raw(const QByteArray &b)
{
    return reinterpret_cast<const quint8 *>(b.constData());
}

// Fills what the code under test must not touch.
constexpr quint8 Canary = 0xA5;

const QByteArray Request = QByteArray::fromHex("010300000006C5C8");

QByteArray coordinatesFrom(quint8 address)
{
    return withReferenceCrc(
        bytes({address, 0x03, 0x0C, 0, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78}));
}

// What an answer is judged against: a request to `address`, `sent` whole on the line ahead
// of it (its echo, where the adapter hands one back). sent must outlive the context.
rtu::AnswerContext sentTo(quint8 address, const QByteArray &sent)
{
    rtu::AnswerContext context;
    context.address = address;
    context.sent = raw(sent);
    context.sentLength = std::size_t(sent.size());
    return context;
}

// The bytes that arrived, judged against context.
rtu::Assessment assess(const QByteArray &arrived, const rtu::AnswerContext &context,
                       rtu::Input input)
{
    return rtu::assessAnswer(raw(arrived), std::size_t(arrived.size()), context, input);
}

} // namespace

Q_DECLARE_METATYPE(rtu::Verdict)

class TestFrameAssembler : public QObject
{
    Q_OBJECT

private slots:
    void acceptAnswer_data();
    void acceptAnswer();
    void unfinished_data();
    void unfinished();
    void echoLeftOut_data();
    void echoLeftOut();
    void earlierEchoesLeftOut_data();
    void earlierEchoesLeftOut();
    void verdict_data();
    void verdict();
    void streamOfAnswers();
    void strayBytes_data();
    void strayBytes();
};

void TestFrameAssembler::acceptAnswer_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<qint64>("n"); // what the read returned: received.size(), or -1
    QTest::addColumn<quint8>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("pdu");

    const QByteArray readCoordinates = bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC5, 0xC8});
    const QByteArray exception = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    const auto add = [](const char *name, const QByteArray &received, quint8 address, int length,
                        const QByteArray &pdu) {
        QTest::newRow(name) << received << qint64(received.size()) << address << length << pdu;
    };

    add("documented frame", readCoordinates, 1, 5, bytes({0x03, 0x00, 0x00, 0x00, 0x06}));
    add("5-byte exception answer", exception, 1, 2, bytes({0x83, 0x02}));
    add("4 bytes", exception.left(4), 1, 0, {});
    add("valid 4-byte frame is too short", withReferenceCrc(bytes({0x01, 0x83})), 1, 0, {});
    add("valid 3-byte frame is too short", bytes({0x01, 0x7E, 0x80}), 1, 0, {});
    add("nothing read", {}, 1, 0, {});
    QTest::newRow("failed read") << exception << qint64(-1) << quint8(1) << 0 << QByteArray();
    add("another address", withReferenceCrc(bytes({0x02, 0x83, 0x02})), 1, 0, {});
    add("that address expected", withReferenceCrc(bytes({0x02, 0x83, 0x02})), 2, 2,
        bytes({0x83, 0x02}));
    add("CRC bytes swapped", bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC8, 0xC5}), 1, 0, {});
    add("PDU byte changed", bytes({0x01, 0x03, 0x00, 0x01, 0x00, 0x06, 0xC5, 0xC8}), 1, 0, {});

    QByteArray longest(253, '\0');
    longest[0] = char(0x01);
    for (int i = 1; i < longest.size(); ++i)
        longest[i] = char(i);
    add("255 bytes", withReferenceCrc(longest), 1, 252, longest.mid(1));
    // A read that fills the whole buffer is refused even though its CRC matches.
    add("256 bytes", withReferenceCrc(longest + '\x55'), 1, 0, {});
}

void TestFrameAssembler::acceptAnswer()
{
    QFETCH(QByteArray, received);
    QFETCH(qint64, n);
    QFETCH(quint8, address);
    QFETCH(int, length);
    QFETCH(QByteArray, pdu);

    rtu::FrameBuffer input;
    input.fill(0);
    std::copy(received.cbegin(), received.cend(), input.begin());
    rtu::FrameBuffer output;
    output.fill(Canary);

    rtu::AnswerContext context;
    context.address = address;
    QCOMPARE(rtu::acceptAnswer(input.data(), n, context, output.data()), length);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(output.data()), length), pdu);
    // Nothing is copied past the PDU, and nothing at all for a refused answer.
    QVERIFY(
        std::all_of(output.begin() + length, output.end(), [](quint8 b) { return b == Canary; }));
}

void TestFrameAssembler::unfinished_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<QByteArray>("sent"); // the frame last written, which may come back first
    QTest::addColumn<bool>("unfinished");

    const QByteArray request = QByteArray::fromHex("010300000006C5C8");
    const QByteArray coordinates = withReferenceCrc(
        bytes({0x01, 0x03, 0x0C, 0, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78}));
    const QByteArray exception = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    const QByteArray none;

    QTest::newRow("nothing yet") << none << request << true;
    QTest::newRow("the address byte") << coordinates.left(1) << none << true;
    QTest::newRow("address and function, no byte count yet") << coordinates.left(2) << none << true;
    QTest::newRow("all but the last CRC byte") << coordinates.left(16) << none << true;
    QTest::newRow("whole answer") << coordinates << none << false;
    QTest::newRow("whole answer, more behind it") << coordinates + '\x01' << none << false;
    QTest::newRow("4 bytes of an exception answer") << exception.left(4) << none << true;
    QTest::newRow("5-byte exception answer") << exception << none << false;
    QTest::newRow("write answer, all but its CRC")
        << withReferenceCrc(bytes({0x01, 0x10, 0, 0, 0, 1})).left(6) << none << true;
    QTest::newRow("write answer") << withReferenceCrc(bytes({0x01, 0x10, 0, 0, 0, 1})) << none
                                  << false;
    // Bytes that can never become an answer are judged at once, not after the limit.
    QTest::newRow("rest of an earlier answer") << coordinates.mid(9) << none << false;
    QTest::newRow("start of a frame of another address")
        << withReferenceCrc(bytes({0x02, 0x03, 0x0C})).left(3) << none << false;
    QTest::newRow("byte count past any answer")
        << bytes({0x01, 0x03, 0xFB, 0x00, 0x02}) << none << false;
    // A damaged frame is not held up because it happens to carry the address byte: only the
    // address with the request's function begins an answer.
    QTest::newRow("a piece of a frame holding the address byte")
        << bytes({0x37, 0x01, 0x10, 0x22, 0x01, 0x05, 0x66}) << request << false;
    QTest::newRow("256 bytes") << QByteArray(256, '\x01') << none << false;
    // A function whose answer length Modbus does not fix ends where its CRC checks.
    const QByteArray unknown = withReferenceCrc(bytes({0x01, 0x41, 0x07, 0x08}));
    QTest::newRow("unknown function, CRC not yet") << unknown.left(5) << none << true;
    QTest::newRow("unknown function, CRC checks") << unknown << none << false;

    // The adapter's echo of the request comes first and is no answer.
    QTest::newRow("beginning of the echo") << request.left(3) << request << true;
    QTest::newRow("whole echo, nothing after") << request << request << true;
    QTest::newRow("echo, then part of the answer")
        << request + coordinates.left(5) << request << true;
    QTest::newRow("echo, then the whole answer") << request + coordinates << request << false;
    QTest::newRow("echo, then an exception answer") << request + exception << request << false;
    QTest::newRow("echo, then another address")
        << request + withReferenceCrc(bytes({0x02, 0x83, 0x02})) << request << false;
    // Without echo the answer shares the request's first two bytes and parts at the third.
    QTest::newRow("answer without echo, part") << coordinates.left(9) << request << true;
    QTest::newRow("answer without echo, whole") << coordinates << request << false;
    // A byte no device's frame begins with is line noise: the answer behind it is waited on.
    QTest::newRow("0x00, then part of the answer") << '\x00' + coordinates.left(9) << none << true;
    QTest::newRow("echo, 0xFF, then part of the answer")
        << request + '\xFF' + coordinates.left(9) << request << true;
    // Any other stray byte: the answer behind it is waited on too, as long as it may grow.
    QTest::newRow("a stray 0x37, then part of the answer")
        << '\x37' + coordinates.left(9) << none << true;
    QTest::newRow("a stray 0x02, then part of the answer")
        << '\x02' + coordinates.left(9) << none << true;
    // Longer noise too, though its first bytes read as the start of another device's frame;
    // the chunk may end right behind the answer's address byte.
    QTest::newRow("four stray bytes, then part of the answer")
        << bytes({0x37, 0x02, 0x55, 0x9A}) + coordinates.left(9) << request << true;
    QTest::newRow("four stray bytes, then the address byte")
        << bytes({0x37, 0x02, 0x55, 0x9A, 0x01}) << request << true;
}

void TestFrameAssembler::unfinished()
{
    QFETCH(QByteArray, arrived);
    QFETCH(QByteArray, sent);
    QFETCH(bool, unfinished);

    const rtu::Assessment a = assess(arrived, sentTo(0x01, sent), rtu::Input::MayGrow);
    QCOMPARE(a.verdict == rtu::Verdict::Unfinished, unfinished);
}

void TestFrameAssembler::echoLeftOut_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("echo");

    const QByteArray request = QByteArray::fromHex("010300000006C5C8");
    const QByteArray answer = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    QTest::newRow("echo and answer") << request + answer << request << int(request.size());
    QTest::newRow("echo alone") << request << request << int(request.size());
    QTest::newRow("part of the echo") << request.left(7) << request << 0;
    QTest::newRow("no echo") << answer << request << 0;
    QTest::newRow("one byte differs")
        << QByteArray::fromHex("010300000007C5C8") + answer << request << 0;
    QTest::newRow("nothing sent") << request + answer << QByteArray() << 0;
}

void TestFrameAssembler::echoLeftOut()
{
    QFETCH(QByteArray, arrived);
    QFETCH(QByteArray, sent);
    QFETCH(int, echo);

    const rtu::Assessment a = assess(arrived, sentTo(0x01, sent), rtu::Input::Ended);
    QCOMPARE(a.echo, std::size_t(echo));
}

void TestFrameAssembler::earlierEchoesLeftOut_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("earlierEchoes");
    QTest::addColumn<rtu::Verdict>("verdict");
    QTest::addColumn<int>("echo");

    // Probes to addresses 3, 4 and then 5, the request just sent; the adapter hands the
    // earlier ones back late.
    using V = rtu::Verdict;
    const auto probeTo = [](quint8 address) {
        return withReferenceCrc(QByteArray(1, char(address)) + Request.mid(1, 5));
    };
    const QByteArray own = probeTo(5);
    const QByteArray copy = probeTo(4);
    const auto row = [](const char *name, const QByteArray &arrived, bool ended, bool earlier,
                        V verdict, int echo) {
        QTest::newRow(name) << arrived << ended << earlier << verdict << echo;
    };
    row("a copy, the echo and the answer", copy + own + coordinatesFrom(5), false, true, V::Whole,
        16);
    row("two copies and the echo at the deadline", probeTo(3) + copy + own, true, true, V::EchoOnly,
        24);
    row("a copy, then its device's late answer", copy + coordinatesFrom(4), false, true,
        V::OtherAddress, 8);
    row("not looked for: the copy is a damaged frame", copy + coordinatesFrom(4), false, false,
        V::BadCrc, 0);
    row("part of a copy", copy.left(6), false, true, V::Unfinished, 6);
    row("part of a copy at the deadline", copy.left(6), true, true, V::BadCrc, 0);
    row("a copy with a broken CRC", copy.left(7) + char(copy.at(7) ^ 1) + coordinatesFrom(4), false,
        true, V::BadCrc, 0);
    row("an answer alike to the third byte", coordinatesFrom(5), false, true, V::Whole, 0);
}

void TestFrameAssembler::earlierEchoesLeftOut()
{
    QFETCH(QByteArray, arrived);
    QFETCH(bool, ended);
    QFETCH(bool, earlierEchoes);
    QFETCH(rtu::Verdict, verdict);
    QFETCH(int, echo);

    const QByteArray sent = withReferenceCrc(QByteArray(1, '\x05') + Request.mid(1, 5));
    rtu::AnswerContext context = sentTo(0x05, sent);
    context.expectedLength = std::size_t(coordinatesFrom(5).size());
    context.completeOtherAddress = true;
    context.earlierEchoes = earlierEchoes;
    const rtu::Assessment a =
        assess(arrived, context, ended ? rtu::Input::Ended : rtu::Input::MayGrow);
    QCOMPARE(a.verdict, verdict);
    QCOMPARE(a.echo, std::size_t(echo));
}

void TestFrameAssembler::verdict_data()
{
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<bool>("ended"); // the deadline has come
    QTest::addColumn<bool>("completeOtherAddress");
    QTest::addColumn<rtu::Verdict>("verdict");
    QTest::addColumn<int>("echo");
    QTest::addColumn<int>("length");

    using V = rtu::Verdict;
    const QByteArray answer = coordinatesFrom(0x01);
    const QByteArray late = coordinatesFrom(0x02);
    QByteArray damaged = answer;
    damaged[6] = char(damaged[6] ^ 0x04);
    const QByteArray exception = withReferenceCrc(bytes({0x01, 0x83, 0x02}));
    const QByteArray shortRead =
        withReferenceCrc(bytes({0x01, 0x03, 0x08, 0, 1, 0, 0, 0, 2, 0, 0}));
    const auto row = [](const char *name, const QByteArray &arrived, bool ended, bool complete,
                        V verdict, int echo, int length) {
        QTest::newRow(name) << arrived << ended << complete << verdict << echo << length;
    };
    row("nothing at the deadline", {}, true, false, V::NoAnswer, 0, 0);
    row("nothing yet", {}, false, false, V::Unfinished, 0, 0);
    row("echo alone at the deadline", Request, true, false, V::EchoOnly, 8, 0);
    row("echo and the answer", Request + answer, false, false, V::Whole, 8, 17);
    // The frame ends where its byte count says: what follows is the next frame's.
    row("answer, then more", answer + Request.left(3), false, false, V::Whole, 0, 17);
    row("a flipped bit", damaged, false, false, V::BadCrc, 0, 17);
    row("half an answer at the deadline", answer.left(9), true, false, V::BadCrc, 0, 9);
    row("exception 2", exception, false, false, V::Exception, 0, 5);
    row("four registers, six asked for", shortRead, false, false, V::WrongLength, 0, 13);
    row("another address", late, false, false, V::OtherAddress, 0, 17);
    // Waited on, a late answer from another device arrives whole and is named.
    row("another address, half, waited on", late.left(9), false, true, V::Unfinished, 0, 9);
    row("another address, half, not waited on", late.left(9), false, false, V::BadCrc, 0, 9);
    row("echo, then another address", Request + late, false, true, V::OtherAddress, 8, 17);
    // Longer than the answer asked for: judged once that length is in, not at the deadline.
    row("byte count past the expected length",
        bytes({0x01, 0x03, 0x20, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0}), false, true,
        V::BadCrc, 0, 18);
}

void TestFrameAssembler::verdict()
{
    QFETCH(QByteArray, arrived);
    QFETCH(bool, ended);
    QFETCH(bool, completeOtherAddress);
    QFETCH(rtu::Verdict, verdict);
    QFETCH(int, echo);
    QFETCH(int, length);

    rtu::AnswerContext context = sentTo(0x01, Request);
    context.expectedLength = 17;
    context.completeOtherAddress = completeOtherAddress;
    const rtu::Assessment a =
        assess(arrived, context, ended ? rtu::Input::Ended : rtu::Input::MayGrow);
    QCOMPARE(int(a.verdict), int(verdict));
    QCOMPARE(int(a.echo), echo);
    QCOMPARE(int(a.length), length);
}

// A stream judged frame by frame, as the scan reads it: a late answer of the device asked
// before, the echo of the next request, its answer, and a stray byte.
void TestFrameAssembler::streamOfAnswers()
{
    const QByteArray request3 = QByteArray::fromHex("030300000006C42A");
    const QByteArray stream = coordinatesFrom(0x02) + request3 + coordinatesFrom(0x03) + '\x00';
    rtu::AnswerContext context = sentTo(0x03, request3);
    context.expectedLength = 17;
    context.completeOtherAddress = true;

    QVector<rtu::Verdict> verdicts;
    QVector<int> from;
    std::size_t at = 0;
    while (at < std::size_t(stream.size())) {
        const rtu::Assessment a = rtu::assessAnswer(
            raw(stream) + at, std::size_t(stream.size()) - at, context, rtu::Input::Ended);
        verdicts << a.verdict;
        from << (a.isFrame() ? int(quint8(stream.at(int(at + a.at)))) : -1);
        QVERIFY(a.at + a.length > 0);
        at += a.at + a.length;
    }
    QCOMPARE(verdicts, (QVector<rtu::Verdict>{rtu::Verdict::OtherAddress, rtu::Verdict::Whole,
                                              rtu::Verdict::Noise}));
    QCOMPARE(from, (QVector<int>{2, 3, -1}));
}

// The line-release glitch: one stray byte before or after a good answer, in the same read. The
// answer counts and the byte is line noise; the CRC still decides.
void TestFrameAssembler::strayBytes_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("echoed"); // the adapter hands the request back
    QTest::addColumn<int>("length");  // what acceptAnswer returns
    QTest::addColumn<int>("stray");

    const QByteArray answer = coordinatesFrom(0x01);
    QByteArray damaged = answer;
    damaged[6] = char(damaged[6] ^ 0x04);
    const QByteArray zero(1, '\x00');
    const QByteArray ones(1, '\xFF');
    const auto row = [](const char *name, const QByteArray &received, bool echoed, int length,
                        int stray) {
        QTest::newRow(name) << received << echoed << length << stray;
    };
    row("answer alone", answer, false, 14, 0);
    row("answer, then 0x00", answer + zero, false, 14, 1);
    row("answer, then 0xFF", answer + ones, false, 14, 1);
    row("echo, answer, then 0x00", Request + answer + zero, true, 14, 1);
    row("echo, answer, then 0xFF", Request + answer + ones, true, 14, 1);
    row("0x00, then the answer", zero + answer, false, 14, 1);
    row("0xFF, then the answer", ones + answer, false, 14, 1);
    row("echo, 0x00, then the answer", Request + zero + answer, true, 14, 1);
    row("0xFF, echo, then the answer", ones + Request + answer, true, 14, 1);
    row("0x00 on both sides", zero + answer + zero, false, 14, 2);
    // Any byte a frame cannot begin with: the valid answer behind it shows it was noise.
    row("a stray 0x05, then the answer", '\x05' + answer, false, 14, 1);
    row("a stray 0x01, then the answer", '\x01' + answer, false, 14, 1);
    // Noise that forms a frame by chance, its CRC holding, gives way to the answer behind it:
    // a frame that only its CRC ends (no function announces its length), one shorter than any
    // answer, and, with the request known, frames that answer no request of its kind.
    row("noise framed by its CRC alone, then the answer",
        withReferenceCrc(bytes({0x7F, 0x30, 0x26})) + answer, false, 14, 5);
    row("a 4-byte frame by chance, then the answer", withReferenceCrc(bytes({0x5B, 0x41})) + answer,
        false, 14, 4);
    row("echo, an exception of another function and address, then the answer",
        Request + withReferenceCrc(bytes({0x81, 0xAC, 0x62})) + answer, true, 14, 5);
    row("echo, a late answer to another request, then the answer",
        Request + withReferenceCrc(bytes({0x01, 0x01, 0x01, 0x00})) + answer, true, 14, 6);
    row("damaged answer, then 0x00", damaged + zero, false, 0, 0);
    row("0x00, then a damaged answer", zero + damaged, false, 0, 0);
    row("0x00 alone", zero, false, 0, 0);
}

void TestFrameAssembler::strayBytes()
{
    QFETCH(QByteArray, received);
    QFETCH(bool, echoed);
    QFETCH(int, length);
    QFETCH(int, stray);

    rtu::AnswerContext context = sentTo(0x01, Request);
    if (!echoed)
        context.sentLength = 0;
    rtu::FrameBuffer output;
    output.fill(Canary);
    std::size_t noise = 0;
    QCOMPARE(rtu::acceptAnswer(raw(received), received.size(), context, output.data(), &noise),
             length);
    QCOMPARE(int(noise), stray);
    if (length > 0)
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(output.data()), length),
                 coordinatesFrom(0x01).mid(1, 14));

    // zemra-cli's receive, given the same bytes at once and at the deadline, judges alike.
    context.expectedLength = 17;
    context.completeOtherAddress = true;
    for (const rtu::Input input : {rtu::Input::MayGrow, rtu::Input::Ended}) {
        const rtu::Assessment a = assess(received, context, input);
        if (length > 0) {
            QCOMPARE(a.verdict, rtu::Verdict::Whole);
            QCOMPARE(int(a.strayBytes(std::size_t(received.size()))), stray);
        } else {
            QVERIFY(!a.isFrame());
        }
    }
}

QTEST_APPLESS_MAIN(TestFrameAssembler)
#include "tst_frame_assembler.moc"
