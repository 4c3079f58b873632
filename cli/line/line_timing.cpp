/*
 * Adds up the two deadlines of an exchange, which differ only in how many answer characters they
 * allow for.
 */
#include "cli/line/line_timing.h"

#include "cli/options/allowances.h"

namespace cli {

ExchangeWait exchangeWait(qint32 baud, int bitsPerCharacter, int requestBytes, int answerBytes,
                          const Allowances &allowances)
{
    const qint64 request = charactersMicros(requestBytes, baud, bitsPerCharacter);
    const qint64 turnaround = qint64(allowances.turnaroundMs) * 1000;
    const qint64 latency = qint64(allowances.adapterLatencyMs) * 1000;
    ExchangeWait wait;
    // At 9600 baud, 11 bits, 8 request bytes, 10 ms turnaround and 20 ms latency: 9167 + 10000 +
    // 1146 + 20000 = 40313 microseconds.
    wait.firstByteMicros =
        request + turnaround + charactersMicros(1, baud, bitsPerCharacter) + latency;
    wait.wholeAnswerMicros =
        request + turnaround + charactersMicros(answerBytes, baud, bitsPerCharacter) + latency;
    return wait;
}

} // namespace cli
