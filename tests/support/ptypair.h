#pragma once

#include "linesettings.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Two pseudo-terminals joined by socat: bytes written to one end arrive at the other.
// Each end is reached by a symlink in a private temporary folder. Either end may be opened,
// closed and opened again: the pair holds its own descriptor on both slave ends, so socat
// does not see a hang-up when a user closes its end.
//
//     PtyPair pair;
//     QVERIFY2(pair.isValid(), qPrintable(pair.errorString()));
//     // open pair.pathA() here, pair.pathB() in the peer
class PtyPair
{
public:
    // Starts socat and waits at most timeoutMs for both ends to exist.
    explicit PtyPair(int timeoutMs = 5000);
    ~PtyPair();

    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return valid; }
    QString errorString() const { return error; }

    // The two ends as symlinks (for example /tmp/zemra-pty-XXXX/a).
    QString pathA() const;
    QString pathB() const;
    // The pseudo-terminal slave behind end A (for example /dev/pts/3), which a virtual port
    // shows to the program.
    QString slavePathA() const { return slaveA; }
    // Drops the input waiting at end A, as a real adapter drops what arrives while no
    // program has its port open (the pair's own descriptor would keep it otherwise).
    void dropInputA();
    // The settings the program has put on end A, read through the pair's own descriptor:
    // without root a new open fails while the program holds the line exclusively.
    LineSettings lineSettingsA() const { return lineSettingsOf(holdA); }

private:
    bool start(int timeoutMs);
    void stop();

    QTemporaryDir dir{QStringLiteral("/tmp/zemra-pty-XXXXXX")};
    QProcess socat;
    QString slaveA;
    QString slaveB;
    int holdA = -1;
    int holdB = -1;
    bool valid = false;
    QString error;
};
