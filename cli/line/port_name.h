#pragma once

// The port as named on the command line, made a path: a bare name such as ttyUSB0 is the
// device in /dev, as the serial library takes it, unless only a file of that name here
// exists; and, after a failed open, whether the path is a serial port at all.

#include <QString>

namespace cli {

struct PortChoice
{
    QString path;
    QString note; // for stderr when the name could mean two files, or was not taken as /dev's
};

PortChoice choosePort(const QString &given, const QString &devFolder, const QString &here);
PortChoice choosePort(const QString &given);

// Why path cannot be a serial port ("… is not a serial port: a regular file"), translated;
// empty when it may be one.
QString notSerialPortText(const QString &path);

} // namespace cli
