#pragma once

// The line's arithmetic behind every wait of zemra-cli: how long a request and its answer
// take on the wire, and how long a probe waits for an answer that may come. Pure functions.

#include "device/line_values.h"

#include <QtGlobal>

namespace cli {

// Microseconds that count characters take at baud, rounded up.
constexpr qint64 charactersMicros(qint64 count, qint32 baud, int bitsPerCharacter)
{
    const qint64 bits = count * bitsPerCharacter * 1000000;
    return (bits + baud - 1) / baud;
}

// What a probe may wait for beyond the line's own time: the device's turnaround (from the
// request's last byte to the answer's first) and the adapter's latency (a USB adapter hands
// over what it received when its latency timer runs out, 16 ms by default).
struct Allowances
{
    int turnaroundMs = 10;
    int adapterLatencyMs = 20;
    // Set by --latency: the adapter's own latency timer, where its driver reports one, then
    // does not replace the allowance.
    bool adapterLatencyGiven = false;
};

// The latency allowance for an adapter whose driver reports its latency timer: the timer,
// and the scheduling of the USB transfer and of the program.
constexpr int latencyAllowanceForTimer(int timerMs)
{
    return timerMs + 2;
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
