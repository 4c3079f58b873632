#pragma once

// --append to an existing CSV: only a CSV of the same command in the same layout is
// continued, in its own columns (an older file has no line column), and a last row that a
// kill or a power cut left without its line end is taken off before the new rows.

#include "cli/observe/observation_csv.h"

#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

namespace cli {

struct CsvContinuation
{
    QString error;        // why the file is not continued, translated; "" when it is
    bool withLine = true; // the file's header has the line column
    bool header = false;  // the file holds no whole line: the header is written first
    qint64 keep = 0;      // the file's bytes up to its last line end
    qint64 cutOff = 0;    // the bytes after it, taken off
};

// What --append makes of the regular file at path, which the caller holds open for its rows
// (file: that descriptor's fstat, so that the file read is the one written). Reads only; the
// caller takes the cut-off row off.
CsvContinuation continuationOf(const QString &path, const struct stat &file, CsvLayout layout);

} // namespace cli
