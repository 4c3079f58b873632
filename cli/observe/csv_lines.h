#pragma once

// The lines of a file read in bounded chunks, every byte hashed on the way: memory stays the
// same whatever the file holds. A line longer than the limit is not kept, only counted and
// skipped to its newline, so that a file of gigabytes without one costs no more than a row.

#include <QCryptographicHash>
#include <QFile>

#include <vector>

namespace cli {

class CsvLines
{
public:
    struct Line
    {
        const char *text = nullptr; // valid until the next next(); none when tooLong
        qint64 length = 0;          // without the newline (and a carriage return before it)
        bool whole = false;         // ended by a newline (unknown when tooLong)
        bool tooLong = false;       // longer than maxLength: neither kept nor measured
    };

    CsvLines(QFile &file, QCryptographicHash &hash, qint64 maxLength);

    // The next line; false at the end of the file or when it could not be read.
    bool next(Line &line);
    bool failed() const { return readFailed; }

private:
    qint64 fill();
    bool skipToNewline();

    QFile &source;
    QCryptographicHash &sha;
    qint64 limit;
    std::vector<char> buffer;
    qint64 begin = 0; // the unread bytes are [begin, end)
    qint64 end = 0;
    bool atEnd = false;
    bool skipping = false; // the line returned last was too long: its rest is still to skip
    bool readFailed = false;
};

} // namespace cli
