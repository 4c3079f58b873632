#pragma once

// The rows of a CSV that did not reach its file. The CSV sink's thread records them; the
// metrics count them during the run and the report and the summary name the gaps at its end.
// A gap is a stretch of rows lost while the disk had no room, between rows that were written.

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace cli {

struct CsvGap
{
    qint64 firstMs = 0; // the time of the first row lost
    qint64 lastMs = 0;  // of the last
    qint64 rows = 0;
    bool open = false; // the run ended before a row was written again
};

class CsvLoss
{
public:
    // A row the disk had no room for, at wallMs: it opens a gap or widens the open one.
    void lostInGap(qint64 wallMs);
    // A row lost otherwise (the queue full, the file given up): counted, no gap.
    void lost();
    // A row written: the open gap, if any, is closed, and returned.
    std::optional<CsvGap> written();

    // Every row lost so far; safe from any thread.
    qint64 rows() const { return count; }
    std::vector<CsvGap> gaps() const;

private:
    mutable std::mutex mutex;
    std::vector<CsvGap> list; // the last one is open while gapOpen
    bool gapOpen = false;
    std::atomic<qint64> count{0};
};

} // namespace cli
