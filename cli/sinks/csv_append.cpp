/*
 * Decides whether an existing CSV can be continued, and from which byte. The outer
 * continuationOf() opens the path for reading and makes sure that it is still the caller's file;
 * the inner one then compares the first line with the known headers and searches for the last line
 * end from the back. The result tells the caller which columns to write, whether the header is
 * still needed and how many bytes to take off, while nothing here changes the file. A refusal
 * travels in the error field, so the caller looks at that first.
 */
#include "cli/sinks/csv_append.h"

#include "cli/common/text.h"
#include "cli/sinks/csv_sink.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// No line of ours comes near it: a file whose header or last row is longer is no CSV of ours.
constexpr qint64 LongestLine = 64 * 1024;

// pread() may return less than asked, so it is called until length is reached. The result is
// shorter than length after a failure, with *error set, or at the end of the file, with *error 0;
// a caller that needs every byte has to compare the size.
QByteArray readAt(int fd, qint64 offset, qint64 length, int *error)
{
    QByteArray bytes(int(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, std::size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? errno : 0;
            break;
        }
        done += n;
    }
    bytes.truncate(int(done));
    return bytes;
}

// The offset just after the last line end of the file's first size bytes, or -1 when the
// last LongestLine bytes hold none.
qint64 endOfLastLine(int fd, qint64 size, int *error)
{
    constexpr qint64 Chunk = 4096;
    // Reads backwards in chunks, so that a long log costs only a few reads. With size 10000 the
    // first chunk starts at 5904; a line end at index 4000 in it gives 9905, and the 95 bytes
    // after that are the cut-off row.
    for (qint64 end = size; end > 0 && size - end < LongestLine;) {
        const qint64 start = std::max<qint64>(0, end - Chunk);
        const QByteArray bytes = readAt(fd, start, end - start, error);
        if (bytes.size() != end - start)
            return -1;
        const int at = bytes.lastIndexOf('\n');
        if (at >= 0)
            return start + at + 1;
        end = start;
    }
    return size <= LongestLine ? 0 : -1;
}

bool looksBinary(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return true;
    }
    // Invalid UTF-8 turns into replacement characters when decoded, so it does not come back as
    // the same bytes.
    return QString::fromUtf8(bytes).toUtf8() != bytes;
}

QString layoutWords(CsvLayout layout)
{
    switch (layout) {
    case CsvLayout::Watch:
        return Text::tr("watch of one address");
    case CsvLayout::WatchSeveral:
        return Text::tr("watch of several addresses");
    case CsvLayout::Monitor:
        break;
    }
    return Text::tr("monitor");
}

QString notOurs(const QString &path, const QString &why)
{
    return Text::tr("--append: %1 is no CSV of zemra-cli watch or monitor (%2); give another "
                    "file, or --force to replace it")
        .arg(path, why);
}

// The same, of the file open as fd.
CsvContinuation continuationOf(int fd, qint64 size, const QString &path, CsvLayout layout)
{
    CsvContinuation c;
    int error = 0;
    const QByteArray start = readAt(fd, 0, std::min(size, LongestLine), &error);
    if (error != 0) {
        c.error = Text::tr("--append: cannot read %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return c;
    }
    const int headerEnd = start.indexOf('\n');
    const QByteArray firstLine = headerEnd < 0 ? start : start.left(headerEnd);
    if (looksBinary(firstLine))
        return {notOurs(path, Text::tr("it holds binary data")), true, false, 0, 0};
    const QString header = QString::fromUtf8(firstLine);
    const QString plain = csvHeader(layout);
    const QString lined = csvHeaderWithLine(layout);
    if (headerEnd < 0) {
        // The file's one line, cut off: the start of the header of a file never written to.
        if (size <= LongestLine && !header.isEmpty() && lined.startsWith(header)) {
            // keep stays 0 and withLine stays true: the whole file is taken off and the header
            // with the line column is written anew. The plain header is the beginning of the
            // longer one, so a file cut off within either is accepted.
            c.header = true;
            c.cutOff = size;
            return c;
        }
        return {notOurs(path, Text::tr("its first line is '%1'").arg(header.left(80))), true, false,
                0, 0};
    }
    if (header != plain && header != lined) {
        // A header of another layout gets a message that names both kinds of rows, instead of a
        // quote of the line.
        for (const CsvLayout other :
             {CsvLayout::Watch, CsvLayout::WatchSeveral, CsvLayout::Monitor}) {
            if (header == csvHeader(other) || header == csvHeaderWithLine(other))
                return {Text::tr("--append: %1 holds the rows of %2, and this run writes those of "
                                 "%3; give another file")
                            .arg(path, layoutWords(other), layoutWords(layout)),
                        true, false, 0, 0};
        }
        return {notOurs(path, Text::tr("its first line is '%1'").arg(header.left(80))), true, false,
                0, 0};
    }
    c.withLine = header == lined;
    c.keep = endOfLastLine(fd, size, &error);
    if (c.keep < 0) {
        c.error =
            error != 0
                ? Text::tr("--append: cannot read %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                : notOurs(path, Text::tr("its last %1 bytes hold no line end").arg(LongestLine));
        return c;
    }
    c.cutOff = size - c.keep;
    return c;
}

} // namespace

CsvContinuation continuationOf(const QString &path, const struct stat &file, CsvLayout layout)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st
    {
    };
    // The first failure is the one kept, and it is stored before close() can change errno.
    int error = fd < 0 ? errno : ::fstat(fd, &st) != 0 ? errno : 0;
    // Another file put in its place meanwhile: read nothing of it.
    if (error == 0 && (st.st_dev != file.st_dev || st.st_ino != file.st_ino))
        error = ESTALE;
    CsvContinuation c;
    if (error == 0)
        c = continuationOf(fd, qint64(file.st_size), path, layout);
    else
        c.error = Text::tr("--append: cannot read %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    if (fd >= 0)
        ::close(fd);
    return c;
}

} // namespace cli
