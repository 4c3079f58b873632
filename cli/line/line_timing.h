#pragma once

// The line's arithmetic behind every wait of zemra-cli: how long a request and its answer
// take on the wire, and how long a probe waits for an answer that may come. Pure functions.

#include "cli/options/allowances.h"
#include "device/line_values.h"

#include <QtGlobal>

namespace cli {

// Microseconds that count characters take at baud, rounded up: every wait here counts in them.
constexpr qint64 charactersMicros(qint64 count, qint32 baud, int bitsPerCharacter)
{
    return charactersTime(count, baud, bitsPerCharacter, 1'000'000);
}

// The two deadlines of one exchange, counted from the start of the request's write.
struct ExchangeWait
{
    // No byte by then: nothing answers. The request, the turnaround, one character of the
    // answer and the adapter's latency.
    qint64 firstByteMicros = 0;
    // The whole answer by then: the request, the turnaround, the whole answer and the latency.
    qint64 wholeAnswerMicros = 0;
};

ExchangeWait exchangeWait(qint32 baud, int bitsPerCharacter, int requestBytes, int answerBytes,
                          const Allowances &allowances);

// The line's own time of one exchange: the request and the answer back to back.
constexpr qint64 exchangeLineMicros(qint32 baud, int bitsPerCharacter, int requestBytes,
                                    int answerBytes)
{
    return charactersMicros(requestBytes + answerBytes, baud, bitsPerCharacter);
}

} // namespace cli
