/*
 * Gathers observations into metrics and rewrites them as one text file at a fixed interval. take()
 * only pushes to the QueuedWorker; its handlers add each observation to the state and, on a tick,
 * write the file. Each write goes to a temporary file, is synced and then renamed over the target,
 * so a reader finds the old text or the new, never half of one. A failure is held until finish()
 * returns it as false.
 */
#include "metrics_sink.h"

#include "commands.h"
#include "text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// Writes the whole text to name and syncs it; 0, or the error.
int writeSynced(const QString &name, const QByteArray &bytes)
{
    const int fd =
        ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    qint64 done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(fd, bytes.constData() + std::ptrdiff_t(done),
                                  std::size_t(qint64(bytes.size()) - done));
        // A write may take less than asked: if 600 of 1000 bytes go, the next call asks for 400.
        // EINTR leaves done and error alone, so the same piece is tried again.
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? ENOSPC : errno;
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed after an error too, so the descriptor is not leaked; the first error is the one
    // returned.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace

QString MetricsSink::temporaryPath(const QString &path)
{
    // The collector reads *.prom only; a dot first keeps it out of a listing too.
    const QFileInfo info(path);
    // For m.prom and process 42 this is .m.prom.42.tmp in the same directory, as rename cannot
    // cross filesystems.
    return info.dir().filePath(
        QStringLiteral(".%1.%2.tmp").arg(info.fileName()).arg(QCoreApplication::applicationPid()));
}

MetricsSink::MetricsSink(QString file, std::chrono::milliseconds every,
                         std::shared_ptr<const CsvLoss> loss, QString busName)
    : path(std::move(file)), temporary(temporaryPath(path)), csvLoss(std::move(loss)),
      bus(std::move(busName))
{
    QueuedWorker::Handlers handlers;
    handlers.take = [this](const Observation &o) { addObservation(state, o); };
    handlers.tick = [this] { write(); };
    handlers.tickEvery = every;
    worker = std::make_unique<QueuedWorker>(std::move(handlers));
}

MetricsSink::~MetricsSink()
{
    finish();
}

void MetricsSink::take(const Observation &observation)
{
    worker->push(observation);
}

bool MetricsSink::finish()
{
    // The destructor calls this again after an explicit finish; the worker is finished once.
    if (!finished) {
        worker->finish();
        finished = true;
    }
    return failure().isEmpty();
}

QString MetricsSink::failure() const
{
    return failureHeld.text();
}

void MetricsSink::write()
{
    CsvRowsLost csvRowsLost;
    if (csvLoss)
        csvRowsLost[bus] = csvLoss->rows();
    int error = writeSynced(temporary, metricsText(state, csvRowsLost).toUtf8());
    if (error == 0 && ::rename(QFile::encodeName(temporary).constData(),
                               QFile::encodeName(path).constData()) != 0)
        error = errno;
    // Success does not clear a failure held from an earlier write.
    if (error == 0)
        return;
    ::unlink(QFile::encodeName(temporary).constData());
    // The state is kept: the next rewrite tries again, and the run ends with the failure.
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    failureHeld.set(QStringLiteral("%1: %2").arg(path, reason));
    if (!told)
        tell(Text::tr("%1: cannot write: %2").arg(path, reason));
    told = true;
}

QString metricsPathProblem(const QString &path)
{
    const QString temporary = MetricsSink::temporaryPath(path);
    // Tries the temporary name with no bytes, so an existing metrics file stays untouched.
    const int error = writeSynced(temporary, QByteArray());
    ::unlink(QFile::encodeName(temporary).constData());
    return error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace cli
