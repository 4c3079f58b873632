#include "link/latency_timer.h"

#include <QFile>
#include <QFileInfo>

namespace lowlatency {

namespace {

// The latency timer of the FTDI chips is 1..255 ms.
constexpr int MinTimerMs = 1;
constexpr int MaxTimerMs = 255;

} // namespace

std::optional<int> latencyTimerMs(const QString &portName, const QString &sysfsRoot)
{
    const QString path =
        portName.contains(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
    // A stable name under /dev/serial links to the port's own node, which sysfs knows.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    const QString name = QFileInfo(resolved.isEmpty() ? path : resolved).fileName();
    if (name.isEmpty())
        return std::nullopt;
    QFile timer(sysfsRoot + QStringLiteral("/class/tty/") + name +
                QStringLiteral("/device/latency_timer"));
    if (!timer.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const int ms = QString::fromLatin1(timer.readAll()).trimmed().toInt(&ok);
    if (!ok || ms < MinTimerMs || ms > MaxTimerMs)
        return std::nullopt;
    return ms;
}

QString sysfsRoot()
{
    const QString root = qEnvironmentVariable("ZEMRA_SYSFS_ROOT");
    return root.isEmpty() ? QStringLiteral("/sys") : root;
}

} // namespace lowlatency
