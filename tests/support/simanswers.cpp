/*
 * Turns the simulator's request lines into SimAnswer records and judges from them whether a master
 * took an answer that had already arrived too early. simAnswers() parses the log;
 * staleAnswerTaken() finds the taker, the request before it and the answer taken, then compares
 * the taker's time with answerInBy(). All times are on the device's clock, in seconds, while the
 * settings come in milliseconds.
 */
#include "simanswers.h"

#include <QRegularExpression>

namespace {

constexpr int RequestBytes = 8;
constexpr int BitsPerCharacter = 11; // 8N2

int answerBytes(int function)
{
    // A read of six registers gives address, function, byte count, 12 data bytes and two CRC
    // bytes: 17. Any other function is counted as 6, the length of a coil answer with one data
    // byte.
    return function == 0x03 ? 17 : 6;
}

double lineSeconds(int bytes, int baud)
{
    // Eleven bits are the start bit, eight data bits and two stop bits: 8 bytes at 9600 baud take
    // 88 / 9600 s, about 9.2 ms.
    return double(bytes) * BitsPerCharacter / double(baud);
}

} // namespace

QVector<SimAnswer> simAnswers(const QStringList &requestLines)
{
    static const QRegularExpression request(
        QStringLiteral("^req n=(\\d+) .*fn=([0-9A-F]{2}).* t=([0-9.]+) ->"));
    static const QRegularExpression delay(QStringLiteral("fault delay ms=(\\d+)"));
    static const QRegularExpression absolute(QStringLiteral("answer abs=(-?\\d+)"));
    QVector<SimAnswer> answers;
    for (const QString &line : requestLines) {
        const auto m = request.match(line);
        if (!m.hasMatch())
            continue;
        SimAnswer a;
        a.n = m.captured(1).toInt();
        a.function = m.captured(2).toInt(nullptr, 16);
        a.t = m.captured(3).toDouble();
        // A line without a delay fault keeps delayMs at 0, and one without a coordinates answer
        // leaves absolute empty, so it can never count as the answer taken.
        if (const auto d = delay.match(line); d.hasMatch())
            a.delayMs = d.captured(1).toInt();
        if (const auto v = absolute.match(line); v.hasMatch())
            a.absolute = v.captured(1).toInt();
        answers << a;
    }
    return answers;
}

double answerInBy(const SimAnswer &answer, const PacedLine &line)
{
    return answer.t + lineSeconds(RequestBytes, line.baud) +
           (line.turnaroundMs + answer.delayMs + line.adapterLatencyMs) / 1000.0 +
           lineSeconds(answerBytes(answer.function), line.baud);
}

QString staleAnswerTaken(const QVector<SimAnswer> &answers, int taker, int absolute,
                         const PacedLine &line, double marginMs, double intervalMs)
{
    const SimAnswer *taken = nullptr;
    const SimAnswer *request = nullptr;
    const SimAnswer *before = nullptr;
    for (const SimAnswer &a : answers) {
        // If several answers carry the same value, the last in the list wins.
        if (a.absolute == absolute)
            taken = &a;
        if (a.n == taker - 1)
            before = &a;
        if (a.n == taker)
            request = &a;
    }
    if (!taken || !request)
        return QStringLiteral("request %1 took abs=%2, which the device's log does not show")
            .arg(taker)
            .arg(absolute);
    if (taken->n > taker)
        return QStringLiteral("request %1 took the answer to the later request %2")
            .arg(taker)
            .arg(taken->n);
    // With an interval of 100 ms, only gaps from 90 to 450 ms are judged. When the list lacks the
    // request before, the gap is not checked.
    if (before) {
        const double gapMs = (request->t - before->t) * 1000;
        if (gapMs < 0.9 * intervalMs || gapMs > 4.5 * intervalMs)
            return {};
    }
    const double inBy = answerInBy(*taken, line);
    if (taken->n < taker && inBy + marginMs / 1000.0 < request->t)
        return QStringLiteral("request %1 (at %2 s) took the answer to request %3, which was in "
                              "by %4 s")
            .arg(taker)
            .arg(request->t, 0, 'f', 6)
            .arg(taken->n)
            .arg(inBy, 0, 'f', 6);
    return {};
}
