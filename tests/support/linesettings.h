#pragma once

#include <QString>

// The line settings a serial port device holds now, read from the kernel by path: what the
// program really set on the line, not what the port object believes.
struct LineSettings
{
    bool valid = false;
    int baudRate = 0;
    char parity = 'N'; // 'N', 'E', 'O', or 'S'/'M' for stick parity
    int stopBits = 0;
    int dataBits = 0;
};

LineSettings lineSettingsOf(const QString &devicePath);
// The same through a descriptor already open on the device: another descriptor on the same
// terminal shares its settings. Needed without root, where the program's exclusive use of
// the line refuses any further open.
LineSettings lineSettingsOf(int descriptor);
