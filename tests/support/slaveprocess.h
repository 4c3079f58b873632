#pragma once

#include "childprogram.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A test device on libmodbus alone (zemra-libmodbus-slave), on the device's
// end of a line. Built beside the simulator and, like it, native in every build: the i386
// build takes the native build's. Ended by its pid when the test leaves it.
//
//     SlaveProcess device;
//     QVERIFY2(device.start(QStringLiteral(ZEMRA_LIBMODBUS_SLAVE),
//                           {"length", line.devicePath(), "201", "57600", "201000", "A"}),
//              qPrintable(device.errorString()));
class SlaveProcess
{
public:
    // Starts it and waits for its "ready" line: the port is open and set.
    bool start(const QString &program, const QStringList &args, int timeoutMs = 5000);

    QString errorString() const { return error; }

    // What it has printed since "ready" or the last call, one "answered fn=N" line per
    // answer.
    QByteArray takeOutput();

private:
    ChildProgram child;
    int taken = 0;
    QString error;
};
