#pragma once

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

// A bus whose ends are separate pseudo-terminals, one for the master and one for each device,
// joined by a relay in this process that behaves as a real line does when the ends disagree:
// bytes sent at a speed other than the receiver's reach it garbled. What the master sends
// reaches every device; what a device sends reaches the master. (The pseudo-terminal driver
// keeps no parity setting, so parity cannot be compared.) Optionally the master's end has a
// USB adapter's latency. A pseudo-terminal itself
// passes bytes intact whatever its settings, so the relay compares the settings each end has put on
// its terminal (read through the master side, which shares them) for every chunk it passes on.
//
//     SpeedLine line;
//     QVERIFY2(line.isValid(), qPrintable(line.errorString()));
//     // the master opens line.masterPath(), the simulated device line.devicePath()
class SpeedLine
{
public:
    // adapterLatencyMs above 0: the master's end behaves as a USB adapter does, which hands
    // over what it has received once its latency timer runs out, that long after the first
    // byte waiting (16 ms by default on the common adapters).
    explicit SpeedLine(int devices = 1, int adapterLatencyMs = 0);
    ~SpeedLine();

    SpeedLine(const SpeedLine &) = delete;
    SpeedLine &operator=(const SpeedLine &) = delete;

    bool isValid() const { return valid; }
    QString errorString() const { return error; }

    QString masterPath() const { return ends.front().path; }
    QString devicePath(int device = 0) const { return ends.at(std::size_t(device) + 1).path; }

    // Chunks passed on garbled so far, in either direction.
    int garbledChunks() const { return garbled.load(); }

private:
    struct End
    {
        int master = -1;
        int hold = -1; // our own descriptor on the terminal: no hang-up when the user closes
        QString path;
    };

    bool openEnd(End &end);
    void relay();

    std::vector<End> ends; // the master's first
    int stopPipe[2] = {-1, -1};
    std::thread relayThread;
    std::atomic<int> garbled{0};
    int latencyMs = 0;
    bool valid = false;
    QString error;
};
