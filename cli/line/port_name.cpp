/*
 * Settles which path a port name means, and explains why a path cannot be a serial port.
 * choosePort only checks which files exist and opens nothing; for a bare name, a note comes back
 * whenever a local file shares it. notSerialPortText goes by the file type, and asks a character
 * device itself whether it is a terminal.
 */
#include "cli/line/port_name.h"

#include "cli/common/text.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

PortChoice choosePort(const QString &given, const QString &devFolder, const QString &here)
{
    // Names the serial library itself takes as paths.
    if (given.startsWith(QLatin1Char('/')) || given.startsWith(QLatin1String("./")) ||
        given.startsWith(QLatin1String("../")))
        return {given, {}};
    const QString device = devFolder + QLatin1Char('/') + given;
    const QString local = QDir(here).filePath(given);
    const bool deviceExists = QFileInfo::exists(device);
    // Without a local file the device path is returned even if nothing is there, which leaves it
    // to the open to fail on it.
    if (!QFileInfo::exists(local))
        return {device, {}};
    if (!deviceExists)
        return {local,
                Text::tr("%1: no such device in %2; taking %3").arg(given, devFolder, local)};
    return {device, Text::tr("%1 is taken as %2; for the file here give ./%1").arg(given, device)};
}

PortChoice choosePort(const QString &given)
{
    return choosePort(given, QStringLiteral("/dev"), QDir::currentPath());
}

QString notSerialPortText(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    // stat follows links, so a link to a device is judged as that device; a path that cannot be
    // looked up gets no explanation.
    if (::stat(name.constData(), &info) != 0)
        return {};
    QString what;
    if (S_ISREG(info.st_mode)) {
        what = Text::tr("a regular file");
    } else if (S_ISDIR(info.st_mode)) {
        what = Text::tr("a folder");
    } else if (S_ISCHR(info.st_mode)) {
        // Opened only to ask, without becoming its controlling terminal or waiting on it.
        const int fd = ::open(name.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return {};
        const bool terminal = ::isatty(fd) == 1;
        ::close(fd);
        if (terminal)
            return {};
        what = Text::tr("a device that is no terminal");
    } else {
        what = Text::tr("neither a file nor a device");
    }
    return Text::tr("%1 is not a serial port: %2; serial ports are named like /dev/ttyUSB0")
        .arg(path, what);
}

} // namespace cli
