#pragma once

#include "linesettings.h"
#include "virtualport.h"

#include <QString>

// A line made in this process with openpty(3): no socat, no namespace, no root. The program
// opens the terminal side by path(), as it opens any port by name (the port list never shows
// it); the test plays the far end through peer(). Both sides are raw. The fixture keeps its
// own descriptor on the terminal side, so the program may close and open its port again
// without hanging up the line, and what arrives while the program has it closed waits there.
//
//     PseudoTerminal line;
//     QVERIFY2(line.isValid(), qPrintable(line.errorString()));
//     QVERIFY(link.openPortNamed(line.path()));
//     QVERIFY(line.peer().write(answer));
class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool isValid() const { return terminal >= 0 && far.isOpen(); }
    QString errorString() const { return error.isEmpty() ? far.errorString() : error; }

    // The terminal side, "/dev/pts/<N>", for the program.
    QString path() const { return name; }
    // The far end of the line.
    SerialPeer &peer() { return far; }
    // The settings the program has put on the line. Read through the fixture's own descriptor:
    // without root a new open fails while the program holds the line exclusively.
    LineSettings lineSettings() const { return lineSettingsOf(terminal); }

private:
    // Makes the pair, keeps the terminal side and returns the far side for far.
    int openPair();

    int terminal = -1;
    QString name;
    QString error;
    SerialPeer far{openPair()};
};
