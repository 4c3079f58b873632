#include "cli/observe/csv_lines.h"

#include <algorithm>
#include <cstring>

namespace cli {

namespace {

// Large enough that a file is read in few calls; small beside any memory.
constexpr qint64 ChunkBytes = 64 * 1024;

const char *newlineIn(const char *from, qint64 length)
{
    return static_cast<const char *>(std::memchr(from, '\n', std::size_t(length)));
}

} // namespace

CsvLines::CsvLines(QFile &file, QCryptographicHash &hash, qint64 maxLength)
    : source(file), sha(hash), limit(std::max<qint64>(1, maxLength)),
      buffer(std::size_t(limit + 1 + ChunkBytes))
{
}

// Moves what is unread to the front and reads one chunk after it; the bytes read, 0 at the
// end, -1 on an error.
qint64 CsvLines::fill()
{
    if (atEnd)
        return 0;
    const qint64 unread = end - begin;
    if (begin > 0 && unread > 0)
        std::memmove(buffer.data(), buffer.data() + begin, std::size_t(unread));
    begin = 0;
    end = unread;
    const qint64 room = std::min<qint64>(ChunkBytes, qint64(buffer.size()) - end);
    const qint64 got = source.read(buffer.data() + end, room);
    if (got < 0) {
        readFailed = true;
        atEnd = true;
        return -1;
    }
    if (got == 0) {
        atEnd = true;
        return 0;
    }
    sha.addData(buffer.data() + end, int(got));
    end += got;
    return got;
}

bool CsvLines::skipToNewline()
{
    for (;;) {
        if (const char *nl = newlineIn(buffer.data() + begin, end - begin)) {
            begin = nl - buffer.data() + 1;
            return true;
        }
        begin = end = 0;
        if (fill() <= 0)
            return false;
    }
}

bool CsvLines::next(Line &line)
{
    line = Line();
    // The rest of a line too long to keep is read only now: a reader that stops at it
    // (a header of gigabytes) reads no further.
    if (skipping) {
        skipping = false;
        if (!skipToNewline())
            return false;
    }
    qint64 searched = 0; // bytes after begin known to hold no newline
    for (;;) {
        const qint64 unread = end - begin;
        if (const char *nl = newlineIn(buffer.data() + begin + searched, unread - searched)) {
            const char *text = buffer.data() + begin;
            qint64 length = nl - text;
            begin += length + 1;
            if (length > 0 && text[length - 1] == '\r')
                --length;
            line.whole = true;
            if (length > limit)
                line.tooLong = true;
            else
                line.text = text, line.length = length;
            return true;
        }
        searched = unread;
        if (unread > limit) {
            line.tooLong = true;
            skipping = true;
            return true;
        }
        const qint64 got = fill();
        if (got < 0)
            return false;
        if (got == 0) {
            if (end == begin)
                return false;
            // The last line, without its newline.
            line.text = buffer.data() + begin;
            line.length = end - begin;
            begin = end;
            return true;
        }
    }
}

} // namespace cli
