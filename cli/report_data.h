#pragma once

// What a report shows, gathered from observations one at a time: during a run from the
// sinks' stream, later from the rows of the run's CSV. Both paths feed the same add(), so the
// two reports of one run show the same plots and counts.

#include "csv_loss.h"
#include "observation.h"

#include "plot/decimate.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace cli {

// A change of the absolute coordinate between two readings beyond this many counts is a jump:
// a noisy encoder or a lost reading, not an axis's motion within one poll.
constexpr qint64 JumpThreshold = 10000;
// The verdict's limits: failed reads as a share of the polls, and the turnaround's p99 as a
// share of the poll interval.
constexpr double FailedShareLimit = 0.001;
constexpr double TurnaroundShareLimit = 0.5;

struct Jump
{
    qint64 wallMs = 0;
    qint32 from = 0;
    qint32 to = 0;
};

// One address heard or polled.
struct AddressReport
{
    int address = 0;
    int model = 0;
    std::vector<plot::Point> absolute; // a gap point after each failed read
    std::vector<plot::Point> relative;
    std::array<std::vector<double>, ObservedStatusCount> events; // when each status came
    std::array<qint64, ObservedStatusCount> counts{};
    std::vector<double> turnarounds; // ms
    std::vector<Jump> jumps;
    qint64 exchanges = 0;
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    std::optional<qint32> lastAbsolute;

    qint64 failedReads() const;
};

enum class ReportKind
{
    Watch,
    Monitor,
};

class ReportData
{
public:
    explicit ReportData(ReportKind kind);

    void add(const Observation &observation);
    // The line's settings as the CSV's line column carries them ("model=ЗЕМРА-А baud=9600 ...").
    void setLine(const QString &lineText);
    // A row that could not be read: counted, the first few kept for the report.
    void skip(qint64 lineNumber, const QString &why);
    // Rows of the run's CSV lost while its disk had no room: the run knows them, its CSV not.
    void addCsvGap(const CsvGap &gap) { gaps.push_back(gap); }

    ReportKind kind() const { return reportKind; }
    const std::map<int, AddressReport> &addresses() const { return byAddress; }
    qint64 exchanges() const { return total; }
    qint64 firstMs() const { return first; }
    qint64 lastMs() const { return last; }
    std::array<qint64, ObservedStatusCount> counts() const;
    // The line column's key=value pairs, in order.
    const std::vector<std::pair<QString, QString>> &line() const { return lineValues; }
    QString lineValue(const QString &key) const;
    qint64 skipped() const { return skippedRows; }
    const QStringList &skipReasons() const { return reasons; }
    const std::vector<CsvGap> &csvGaps() const { return gaps; }

private:
    ReportKind reportKind;
    std::map<int, AddressReport> byAddress;
    qint64 total = 0;
    qint64 first = 0;
    qint64 last = 0;
    std::vector<std::pair<QString, QString>> lineValues;
    qint64 skippedRows = 0;
    QStringList reasons;
    std::vector<CsvGap> gaps;
};

// The value at fraction q (0..1) of the sorted values (nearest rank); 0 for none.
double percentile(std::vector<double> values, double q);

} // namespace cli
