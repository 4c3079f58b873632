/*
 * Runs one poll from request to judged answer: the lengths of both frames give the deadlines, the
 * line sends, then receives against them. statusWords puts the outcome into translated text for
 * messages.
 */
#include "cli/line/exchange.h"

#include "cli/common/text.h"
#include "cli/line/line_timing.h"
#include "cli/options/allowances.h"

#include <QDateTime>

namespace cli {

Judged exchange(Line &line, PollRequest request, const Allowances &allowances, qint64 slackUs,
                qint64 *sentWallMs)
{
    const Pdu pdu = pollRequestPdu(request);
    // A request without an answer kind is timed and judged as ReadCoordinates.
    const AnswerKind kind = answerKindOf(request).value_or(AnswerKind::ReadCoordinates);
    const ExchangeWait wait = exchangeWait(line.baud(), line.characterBits(), requestLength(pdu),
                                           answerLength(kind), allowances);
    if (sentWallMs != nullptr)
        *sentWallMs = QDateTime::currentMSecsSinceEpoch();
    // A failed send returns the default Judged, so it reads as NoAnswer, though sentWallMs is
    // already set.
    if (!line.send(pdu))
        return {};
    return line.receive(kind, wait.firstByteMicros + slackUs, wait.wholeAnswerMicros + slackUs);
}

QString statusWords(ObservedStatus status)
{
    return Text::tr(statusNameSource(status));
}

QString statusWords(const Judged &judged)
{
    if (judged.status == ObservedStatus::Exception)
        return QStringLiteral("%1 %2").arg(statusWords(judged.status)).arg(judged.exceptionCode);
    return statusWords(judged.status);
}

} // namespace cli
