/*
 * Opens the CSV, or takes stdout, and writes a row per observation while counting what did not get
 * there. openCsvFile() first settles the state of the file, including the removal of a cut-off
 * last row, and then hands the descriptor to a CsvSink, whose worker writes the header and the
 * rows. A write ends in one of three ways: the row is in, a gap begins because the disk is full,
 * or the rows stop for good. The flags inGap, stopped, cutRow and headerWritten carry that state
 * from one row to the next.
 */
#include "cli/sinks/csv_sink.h"

#include "cli/common/console.h"
#include "cli/common/safe_file.h"
#include "cli/common/text.h"
#include "cli/sinks/csv_append.h"

#include <QFile>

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

// The disk had no room: room may come back, and the rows with it. Anything else (EIO among
// them: the medium failed, and rows written before it may be lost in the cache) ends them.
bool roomMayReturn(int error)
{
    return error == ENOSPC || error == EDQUOT;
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
    // Only a regular file has an end to go back to. goodEnd starts at its present size, so that
    // taking back a row of this run leaves the earlier rows alone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        regularFile = true;
        goodEnd = qint64(::lseek(fd, 0, SEEK_END));
    }
    // The handlers use the fields set above, so start() has to come last.
    QueuedWorker::Handlers handlers;
    handlers.begin = [this] { writeHeader(); };
    handlers.take = [this](const Observation &o) { writeRow(o); };
    start(std::move(handlers));
}

CsvSink::~CsvSink()
{
    // Ended here and not left to the base class: the handlers use this object's fields, and
    // ended() is overridden here.
    finish();
}

void CsvSink::dropped()
{
    lossRecord->lost();
}

void CsvSink::ended()
{
    failed = stopped;
    if (droppedByQueue() > 0 && !failed) {
        failed = true;
        fail(Text::tr("%1: the disk fell behind the bus; rows were dropped").arg(name));
    }
    // Some file systems report a failed write only at close(), so its result counts as well.
    const int closed = ownsFd && ::close(fd) != 0 ? errno : 0;
    if (closed != 0 && !failed) {
        failed = true;
        fail(QStringLiteral("%1: %2").arg(name, reasonOf(closed)));
        tell(Text::tr("%1: cannot write: %2").arg(name, reasonOf(closed)));
    }
}

bool CsvSink::delivered() const
{
    // A gap still open at the end leaves failed unset; its rows make lost() positive, and that is
    // what denies delivery.
    return !failed && lost() == 0;
}

qint64 CsvSink::lost() const
{
    return taken() - written;
}

QStringList CsvSink::notes() const
{
    QStringList lines;
    if (!openingNote.isEmpty())
        lines << openingNote;
    for (const CsvGap &gap : lossRecord->gaps())
        lines << (gap.open ? Text::tr("%1: %2 rows not written from %3 to %4, the disk without "
                                      "room until the end")
                           : Text::tr("%1: %2 rows not written from %3 to %4, while the disk had "
                                      "no room"))
                     .arg(name)
                     .arg(gap.rows)
                     .arg(isoTime(gap.firstMs), isoTime(gap.lastMs));
    return lines;
}

QString CsvSink::headerLine() const
{
    return (lineText.isEmpty() ? csvHeader(layout) : csvHeaderWithLine(layout)) + QLatin1Char('\n');
}

void CsvSink::writeHeader()
{
    if (!header)
        return;
    const int error = writeWhole(headerLine().toUtf8());
    if (error == 0)
        headerWritten = true;
    else if (roomMayReturn(error) && !cutRow)
        startGap(error);
    else
        stop(error);
}

void CsvSink::writeRow(const Observation &observation)
{
    using Clock = std::chrono::steady_clock;
    if (stopped) {
        lossRecord->lost();
        return;
    }
    // During a gap the disk is left alone until nextTry, and then the row at hand is the test. If
    // a write fails at 0 s, rows at 1 s and 2.9 s are lost untried, and one at 3.1 s is either
    // written or moves the next try to 6.1 s.
    if (inGap && Clock::now() < nextTry) {
        lossRecord->lostInGap(observation.wallMs);
        return;
    }
    QString row = csvRow(layout, observation);
    // Later rows keep the comma with an empty field, so the number of columns stays the same.
    // lineWritten is set only after a successful write: the settings go with the first row that
    // reaches the file, not with one that was lost.
    if (!lineText.isEmpty()) {
        row += QLatin1Char(',');
        if (!lineWritten)
            row += lineText;
    }
    row += QLatin1Char('\n');
    // A header that found no room goes with the first row that does.
    if (header && !headerWritten)
        row.prepend(headerLine());
    const int error = writeWhole(row.toUtf8());
    if (error == 0) {
        headerWritten = true;
        lineWritten = true;
        ++written;
        if (inGap)
            endGap();
        return;
    }
    // After a cut row even a full disk ends the rows, because the next one would be joined to the
    // fragment.
    if (roomMayReturn(error) && !cutRow) {
        startGap(error);
        lossRecord->lostInGap(observation.wallMs);
    } else {
        stop(error);
        lossRecord->lost();
    }
}

int CsvSink::writeWhole(const QByteArray &bytes)
{
    // With goodEnd at 500 and a row of 80 bytes that stops after 30, the file is cut back to 500
    // and the position set there. Where that cannot be done, cutRow tells the caller to end the
    // rows.
    qint64 done = 0;
    const int error = writeAll(fd, bytes, &done);
    if (error == 0) {
        goodEnd += done;
        return 0;
    }
    // A row cut off part way would read as a whole one with wrong values: the file goes back
    // to its last whole row, and the next row is written where it ends. Not stdout: the shell
    // may have put stderr into the same file.
    if (done > 0 && !(regularFile && ownsFd && ::ftruncate(fd, off_t(goodEnd)) == 0 &&
                      ::lseek(fd, off_t(goodEnd), SEEK_SET) == off_t(goodEnd)))
        cutRow = true;
    return error;
}

void CsvSink::startGap(int error)
{
    // Renewed by each failed try, while the messages below are given only when the gap begins.
    nextTry = std::chrono::steady_clock::now() + CsvRetryEvery;
    if (inGap)
        return;
    inGap = true;
    fail(QStringLiteral("%1: %2").arg(name, reasonOf(error)));
    tell(Text::tr("%1: cannot write: %2; the rows are counted as lost until there is room "
                  "(tried every %3 s)")
             .arg(name, reasonOf(error))
             .arg(CsvRetryEvery.count() / 1000));
}

void CsvSink::endGap()
{
    inGap = false;
    if (const auto gap = lossRecord->written())
        tell(Text::tr("%1: writing again; %2 rows from %3 to %4 were not written")
                 .arg(name)
                 .arg(gap->rows)
                 .arg(isoTime(gap->firstMs), isoTime(gap->lastMs)));
}

void CsvSink::stop(int error)
{
    stopped = true;
    inGap = false;
    lossRecord->written(); // a gap open until now ends with the rows
    fail(QStringLiteral("%1: %2").arg(name, reasonOf(error)));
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
    // append wins if replace is given too. With neither, O_EXCL makes the open itself refuse an
    // existing file, which leaves no moment between a check and the open.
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
    // A pipe or a device counts as empty: it has no rows to continue and gets the header.
    const bool empty = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0;
    CsvContinuation continued;
    continued.header = !append || empty;
    if (append && !empty) {
        // The rows' descriptor cannot read: the header and the last line are read through a
        // descriptor of their own, of the same file.
        continued = continuationOf(path, st, layout);
        // Only a file that was accepted is shortened. This has to come before the sink is built,
        // because its constructor takes the end of the file as goodEnd.
        if (continued.error.isEmpty() && continued.cutOff > 0 &&
            ::ftruncate(fd, off_t(continued.keep)) != 0)
            continued.error = Text::tr("--csv: cannot write %1: %2").arg(path, reasonOf(errno));
        if (!continued.error.isEmpty()) {
            ::close(fd);
            opening.error = continued.error;
            return opening;
        }
    }
    // Rows added to an older file keep its columns, so that every row matches its header.
    opening.sink = std::make_unique<CsvSink>(fd, true, path, layout, continued.header,
                                             continued.withLine ? lineText : QString());
    if (continued.cutOff > 0)
        opening.sink->setOpeningNote(
            continued.header
                ? Text::tr("%1: its header was cut off (%2 bytes without a line end); it was "
                           "written again before the new rows")
                      .arg(path)
                      .arg(continued.cutOff)
                : Text::tr("%1: its last row was cut off (%2 bytes without a line end); it was "
                           "taken off before the new rows")
                      .arg(path)
                      .arg(continued.cutOff));
    return opening;
}

std::unique_ptr<CsvSink> csvToStdout(CsvLayout layout, const QString &lineText)
{
    // Not owned, so the sink leaves it open, and a row cut off part way ends the rows instead of
    // being taken back.
    return std::make_unique<CsvSink>(STDOUT_FILENO, false, QStringLiteral("stdout"), layout, true,
                                     lineText);
}

} // namespace cli
