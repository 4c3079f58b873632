#pragma once

#include "sim/speedline/speed_line.h"

#include <QString>

// The tests' face of the speed line (sim/speedline/speed_line.h), which zemra-sim's --pty
// runs on too: the same relay, with the paths as QString.
//
//     SpeedLine line;
//     QVERIFY2(line.isValid(), qPrintable(line.errorString()));
//     // the master opens line.masterPath(), the simulated device line.devicePath()
class SpeedLine
{
public:
    explicit SpeedLine(int devices = 1, int adapterLatencyMs = 0, int tapLatencyMs = -1,
                       char busParity = 'N', int listeners = 1)
        : line(devices, adapterLatencyMs, tapLatencyMs, busParity, listeners)
    {
    }

    bool isValid() const { return line.isValid(); }
    QString errorString() const { return QString::fromStdString(line.errorString()); }

    QString masterPath() const { return QString::fromStdString(line.masterPath()); }
    QString devicePath(int device = 0) const
    {
        return QString::fromStdString(line.devicePath(device));
    }
    // A listener's end, when one was asked for.
    QString tapPath(int listener = 0) const
    {
        return QString::fromStdString(line.tapPath(listener));
    }

    // When the adapters' latency timers started; they fire every latency from here.
    std::chrono::steady_clock::time_point timerStart() const { return line.timerStart(); }

    int garbledChunks() const { return line.garbledChunks(); }
    qint64 tapBytesWritten() const { return line.tapBytesWritten(); }
    qint64 tapFlagged() const { return line.tapFlagged(); }

private:
    zsim::SpeedLine line;
};
