/*
 * Builds mbpoll command lines and runs them through ChildProgram, to the end or in the background.
 * Both ways start in startMbpoll(), which takes its arguments from the poll. A finished run keeps
 * the printed text, and values() parses it when asked.
 */
#include "mbpollmaster.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>

namespace {

const QString Mbpoll = QStringLiteral("mbpoll");

// mbpoll writes its values and its errors to the two channels: they are kept in one, as it
// printed them.
bool startMbpoll(ChildProgram &child, const MbpollPoll &poll)
{
    child.process.setProcessChannelMode(QProcess::MergedChannels);
    return child.startNative(Mbpoll, poll.arguments());
}

} // namespace

QStringList mbpollRead(const QString &type, int reference, int count)
{
    return {"-t", type, "-r", QString::number(reference), "-c", QString::number(count)};
}

QStringList mbpollWrite(const QString &type, int reference)
{
    return {"-t", type, "-r", QString::number(reference)};
}

QStringList MbpollPoll::arguments() const
{
    QStringList args{"-m",          "rtu",
                     "-a",          addresses,
                     "-b",          QString::number(baud),
                     "-P",          parity,
                     "-s",          QString::number(stopBits),
                     "-0",          "-o",
                     timeoutSeconds};
    args << what;
    if (intervalMs > 0)
        args << "-l" << QString::number(intervalMs);
    else
        args << "-1";
    args << port;
    // The "--" ends the options, so a negative value such as -5 is not taken for one.
    if (!values.isEmpty())
        args << "--" << values;
    return args;
}

QMap<int, qint64> MbpollRun::values() const
{
    // MultilineOption lets ^ match at each line's start: "[0]: 305419896" gives key 0, value
    // 305419896.
    static const QRegularExpression line(QStringLiteral("^\\[(\\d+)\\]:\\s+(-?\\d+)"),
                                         QRegularExpression::MultilineOption);
    QMap<int, qint64> values;
    for (auto it = line.globalMatch(output); it.hasNext();) {
        const auto m = it.next();
        // A reference printed again replaces its earlier value.
        values[m.captured(1).toInt()] = m.captured(2).toLongLong();
    }
    return values;
}

bool mbpollInstalled()
{
    return !QStandardPaths::findExecutable(Mbpoll).isEmpty();
}

MbpollRun runMbpoll(const MbpollPoll &poll, int timeoutMs)
{
    ChildProgram child;
    // A failed start shows up below as exit code -1.
    startMbpoll(child, poll);
    const Run run = child.finish(timeoutMs);
    return {run.exitCode, run.out + run.err};
}

bool MbpollMaster::start(const MbpollPoll &poll)
{
    return startMbpoll(child, poll);
}

bool MbpollMaster::stop(int timeoutMs)
{
    child.sendSignal(SIGINT);
    // True at once if mbpoll has already ended; after a timeout it still runs, until child is
    // destroyed.
    return child.waitFor([this] { return !running(); }, timeoutMs);
}
