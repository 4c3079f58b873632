/*
 * Counts lost rows and groups those the disk had no room for into gaps: successive lostInGap()
 * calls widen one gap until written() closes it.
 */
#include "cli/observe/csv_loss.h"

namespace cli {

void CsvLoss::lostInGap(qint64 wallMs)
{
    const std::lock_guard<std::mutex> lock(mutex);
    ++count;
    if (!gapOpen) {
        gapOpen = true;
        list.push_back(CsvGap{wallMs, wallMs, 0, true});
    }
    CsvGap &gap = list.back();
    gap.lastMs = wallMs;
    ++gap.rows;
}

void CsvLoss::lost()
{
    // No lock: count is atomic, and an open gap stays open.
    ++count;
}

std::optional<CsvGap> CsvLoss::written()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (!gapOpen)
        return std::nullopt;
    gapOpen = false;
    list.back().open = false;
    return list.back();
}

std::vector<CsvGap> CsvLoss::gaps() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return list;
}

} // namespace cli
