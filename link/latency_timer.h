#pragma once

// The latency timer of the USB adapter behind a serial port, as its driver reports it: FTDI
// drivers publish it as latency_timer beside the port's device in sysfs (16 ms by default,
// usually 1 ms once the port's low-latency flag is set). A wait that allows for the adapter
// can then allow for this adapter instead of the common default.

#include <QString>

#include <optional>

namespace lowlatency {

// The timer of the adapter behind portName ("ttyUSB0", "/dev/ttyUSB0" or a link to it such
// as /dev/serial/by-id/...) in milliseconds, read under sysfsRoot (/sys on a running system,
// a folder of the tests' making in a test); nothing when no driver reports one.
std::optional<int> latencyTimerMs(const QString &portName,
                                  const QString &sysfsRoot = QStringLiteral("/sys"));

// The sysfs root that zemra-cli reads: /sys, or ZEMRA_SYSFS_ROOT when set, so that a bench
// or a test can stand in for an adapter's driver.
QString sysfsRoot();

} // namespace lowlatency
