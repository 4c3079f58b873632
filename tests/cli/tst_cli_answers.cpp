// How zemra-cli names what came back for a request: the status column of watch and the
// hint of scan. Frames are written out byte by byte, their CRCs from the reference CRC.

#include "cli/line/answer_status.h"
#include "cli/line/line.h"
#include "referencecrc.h"

#include <QtTest>

class TestCliAnswers : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
};

void TestCliAnswers::judge_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");

    const auto coordinates = static_cast<int>(AnswerKind::ReadCoordinates);
    const auto refMark = static_cast<int>(AnswerKind::ReadRefMarkState);
    const QByteArray answer =
        withReferenceCrc(bytes({0x07, 0x03, 0x0C, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0}));
    QTest::newRow("coordinates") << answer << coordinates << "ok";
    QTest::newRow("nothing") << QByteArray() << coordinates << "no answer";
    QTest::newRow("exception 2") << withReferenceCrc(bytes({0x07, 0x83, 0x02})) << coordinates
                                 << "exception 2";
    QByteArray damaged = answer;
    damaged[5] = char(damaged[5] ^ 0x10);
    QTest::newRow("a flipped bit") << damaged << coordinates << "bad CRC";
    QTest::newRow("a piece") << answer.left(4) << coordinates << "bad CRC";
    QTest::newRow("from address 8")
        << withReferenceCrc(bytes({0x08, 0x03, 0x0C, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0}))
        << coordinates << "other address";
    QTest::newRow("two registers short")
        << withReferenceCrc(bytes({0x07, 0x03, 0x08, 0, 1, 0, 0, 0, 2, 0, 0})) << coordinates
        << "wrong length";
    QTest::newRow("coordinates for a coil read") << answer << refMark << "wrong length";
    QTest::newRow("coil") << withReferenceCrc(bytes({0x07, 0x01, 0x01, 0x01})) << refMark << "ok";
    // The line-release glitch beside a good answer is line noise, as the window takes it.
    QTest::newRow("coordinates, then 0x00") << answer + '\x00' << coordinates << "ok";
    QTest::newRow("coordinates, then 0xFF") << answer + '\xFF' << coordinates << "ok";
    QTest::newRow("0x00, then the coordinates") << '\x00' + answer << coordinates << "ok";
    QTest::newRow("0xFF, then the coordinates") << '\xFF' + answer << coordinates << "ok";
    QTest::newRow("a flipped bit, then 0x00") << damaged + '\x00' << coordinates << "bad CRC";
    QTest::newRow("0x00 alone") << QByteArray(1, '\x00') << coordinates << "no answer";
}

void TestCliAnswers::judge()
{
    QFETCH(QByteArray, received);
    QFETCH(int, kind);
    QFETCH(QString, status);

    const cli::Judged judged =
        cli::judgeAnswer(reinterpret_cast<const quint8 *>(received.constData()), received.size(),
                         0x07, static_cast<AnswerKind>(kind));
    QCOMPARE(cli::statusText(judged), status);
    if (status == QLatin1String("ok")) {
        // The PDU handed on is the answer without address and CRC, stray bytes left out.
        const QByteArray pdu(reinterpret_cast<const char *>(judged.pdu.data()), judged.pduLength);
        QVERIFY(received.contains(withReferenceCrc('\x07' + pdu)));
        QCOMPARE(judged.pduLength, cli::answerLength(static_cast<AnswerKind>(kind)) - 3);
    }
}

QTEST_APPLESS_MAIN(TestCliAnswers)
#include "tst_cli_answers.moc"
