/*
 * Turns observations into CSV rows and writes them straight to a file descriptor. take() only
 * counts an observation and queues it; the worker's handlers format and write the header and the
 * rows. The first failed write stops the writing, while later rows still count as taken, so the
 * loss is the gap between the two counters. finish() ends the worker before it closes an owned
 * descriptor and judges the run.
 */
#include "csv_sink.h"

#include "commands.h"
#include "safe_file.h"
#include "text.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

CsvSink::CsvSink(int fileFd, bool owns, QString fileName, CsvLayout rowLayout, bool withHeader,
                 QString line)
    : fd(fileFd), ownsFd(owns), name(std::move(fileName)), layout(rowLayout), header(withHeader),
      lineText(std::move(line))
{
    struct stat st
    {
    };
    // goodEnd starts at the present end, so a failed first write cuts back only what this run
    // added: a file of 1000 bytes returns to 1000.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        regularFile = true;
        goodEnd = qint64(::lseek(fd, 0, SEEK_END));
    }
    QueuedWorker::Handlers handlers;
    handlers.begin = [this] { writeHeader(); };
    handlers.take = [this](const Observation &o) { writeRow(o); };
    worker = std::make_unique<QueuedWorker>(std::move(handlers));
}

CsvSink::~CsvSink()
{
    finish();
}

void CsvSink::take(const Observation &observation)
{
    // Counted before the push, so that a row the queue drops still shows up as lost.
    ++taken;
    worker->push(observation);
}

bool CsvSink::finish()
{
    // The destructor calls finish() again; closing twice could hit a descriptor number that has
    // been reused since.
    if (finished)
        return !failed;
    worker->finish();
    finished = true;
    // An earlier write failure keeps its own message, as it says more than the dropped rows do.
    if (worker->dropped() > 0 && !failed) {
        failed = true;
        failureHeld.set(Text::tr("%1: the disk fell behind the bus; rows were dropped").arg(name));
    }
    if (ownsFd && ::close(fd) != 0 && !failed)
        fail(errno);
    return !failed && lost() == 0;
}

// With 10 rows taken and 7 written this is 3; before finish() it also includes rows still queued.
qint64 CsvSink::lost() const
{
    return taken - written;
}

QString CsvSink::failure() const
{
    return failureHeld.text();
}

void CsvSink::writeHeader()
{
    if (header)
        writeAll(((lineText.isEmpty() ? csvHeader(layout) : csvHeaderWithLine(layout)) +
                  QLatin1Char('\n'))
                     .toUtf8());
}

void CsvSink::writeRow(const Observation &observation)
{
    if (failed)
        return;
    QString row = csvRow(layout, observation);
    // The comma goes into each row to match the header's extra column; after the first written row
    // the field stays empty.
    if (!lineText.isEmpty()) {
        row += QLatin1Char(',');
        if (!lineWritten)
            row += lineText;
    }
    if (writeAll((row + QLatin1Char('\n')).toUtf8())) {
        ++written;
        lineWritten = true;
    }
}

bool CsvSink::writeAll(const QByteArray &bytes)
{
    if (failed)
        return false;
    qint64 done = 0;
    // A short write goes on where it stopped: if 60 bytes of 100 went out, the next call offers
    // 40. Should that call fail, goodEnd still marks the end before this row.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + std::ptrdiff_t(done),
                                  std::size_t(qint64(bytes.size()) - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A row cut off part way would read as a whole one with wrong values: the file
            // goes back to its last whole row. Not stdout: the shell may have put stderr
            // into the same file, and the row is counted as lost all the same.
            if (done > 0 && regularFile && ownsFd && ::ftruncate(fd, off_t(goodEnd)) != 0)
                ::lseek(fd, 0, SEEK_END); // the cut row stays; it is counted as lost below
            fail(error);
            return false;
        }
        done += n;
    }
    // Moves only once all the bytes are in, so it never points into the middle of a row.
    goodEnd += done;
    return true;
}

void CsvSink::fail(int error)
{
    failed = true;
    failureHeld.set(QStringLiteral("%1: %2").arg(name, reasonOf(error)));
    tell(Text::tr("%1: cannot write: %2").arg(name, reasonOf(error)));
}

QString csvHeaderWithLine(CsvLayout layout)
{
    return csvHeader(layout) + QStringLiteral(",line");
}

CsvOpening openCsvFile(const QString &path, CsvLayout layout, bool append, bool replace,
                       const QString &lineText)
{
    if (const QString refusal = csvTargetProblem(path); !refusal.isEmpty())
        return {nullptr, Text::tr("--csv: cannot write %1: %2").arg(path, refusal)};
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    // append wins over replace when both are given; with neither, O_EXCL makes the open itself
    // refuse an existing file, leaving no gap between a check and the creation.
    flags |= append ? O_APPEND : replace ? O_TRUNC : O_EXCL;
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    CsvOpening opening;
    if (fd < 0) {
        opening.error = errno == EEXIST
                            ? Text::tr("--csv: %1 exists; add --append to add rows to it, or "
                                       "--force to replace it")
                                  .arg(path)
                            : Text::tr("--csv: cannot write %1: %2").arg(path, reasonOf(errno));
        return opening;
    }
    struct stat st
    {
    };
    const bool empty = ::fstat(fd, &st) != 0 || st.st_size == 0;
    // Rows added to an older file keep its columns, so that every row matches its header.
    bool withLine = true;
    if (append && !empty) {
        QByteArray first(512, '\0');
        const ssize_t n = ::pread(fd, first.data(), std::size_t(first.size()), 0);
        first.truncate(int(std::max<ssize_t>(n, 0)));
        const int end = first.indexOf('\n');
        withLine = first.left(end < 0 ? int(first.size()) : end).endsWith(",line");
    }
    opening.sink = std::make_unique<CsvSink>(fd, true, path, layout, !append || empty,
                                             withLine ? lineText : QString());
    return opening;
}

// Rows bypass stdio's buffer, so text printed through stdio earlier must be flushed first to come
// out ahead of them. The sink leaves the descriptor open.
std::unique_ptr<CsvSink> csvToStdout(CsvLayout layout, const QString &lineText)
{
    return std::make_unique<CsvSink>(STDOUT_FILENO, false, QStringLiteral("stdout"), layout, true,
                                     lineText);
}

} // namespace cli
