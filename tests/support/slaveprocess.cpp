/*
 * Runs a child program until its output begins with the ready line, then hands out later output
 * piecewise, with taken marking how far it has been read.
 */
#include "slaveprocess.h"

bool SlaveProcess::start(const QString &program, const QStringList &args, int timeoutMs)
{
    static const QByteArray ready = QByteArrayLiteral("ready\n");
    if (!child.startNative(program, args) ||
        !child.waitFor([this] { return child.out.startsWith(ready); }, timeoutMs)) {
        error = QStringLiteral("%1 not ready: %2")
                    .arg(program, QString::fromLocal8Bit(child.out + child.err));
        return false;
    }
    // Output that arrived along with the ready line is kept for takeOutput.
    taken = ready.size();
    return true;
}

QByteArray SlaveProcess::takeOutput()
{
    child.collect();
    const QByteArray output = child.out.mid(taken);
    taken = child.out.size();
    return output;
}
