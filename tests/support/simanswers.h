#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The simulator's answers as its log tells them ("req n=N ... t=T -> [fault delay ms=D | ]
// answer abs=V ..."), and when each can have reached the master through a paced line and a
// USB adapter: enough to tell which request's answer a master took, and whether that
// answer had reached the master before the request it was taken for left.
struct SimAnswer
{
    int n = 0;
    double t = 0;                // the request's first byte at the device, seconds since its start
    int function = 0;            // of the request
    int delayMs = 0;             // a delay fault
    std::optional<int> absolute; // of a coordinates answer
};

QVector<SimAnswer> simAnswers(const QStringList &requestLines);

// The paced line the answers crossed: 8N2 at baud, the device's turnaround and the latency
// timer of the adapter at the master's end.
struct PacedLine
{
    int baud = 9600;
    int turnaroundMs = 0;
    int adapterLatencyMs = 0;
};

// The latest a whole answer can have been at the master, in the device's seconds.
double answerInBy(const SimAnswer &answer, const PacedLine &line);

// Empty when request number `taker` may have been answered by the coordinates answer whose
// absolute value is `absolute`: its own answer, or an earlier one that had not wholly reached
// the master when `taker` reached the device. Else what went wrong. marginMs: the device's
// own lateness in putting bytes on the line that the check forgives. The device's clock tells
// when a request was sent only if it came after the request before it as the poll sends
// them: a taker that reached the device less than 0.9 intervals after it may have waited in
// the device's queue (the device catching up after a stall), one more than 4.5 intervals
// after it was held up on the line (the machine did not run the relay). Neither is judged.
QString staleAnswerTaken(const QVector<SimAnswer> &answers, int taker, int absolute,
                         const PacedLine &line, double marginMs, double intervalMs);
