#pragma once

// What a report shows, gathered from observations one at a time: during a run from the
// sinks' stream, later from the rows of the run's CSV. Both paths feed the same add(), so the
// two reports of one run show the same plots and counts.

#include "cli/observe/csv_loss.h"
#include "cli/observe/observation.h"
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
// No row for this many poll intervals, and at least this long, within one run is an outage:
// polling stopped (the port gone, a stalled machine), not a slow answer.
constexpr double OutageIntervals = 5;
constexpr qint64 OutageFloorMs = 1000;

struct Jump
{
    qint64 fromMs = 0; // the reading before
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
    qint64 lastAbsoluteMs = 0;

    qint64 failedReads() const;
};

// One start of watch or monitor: the rows from a row whose line column is filled to the next
// such row. A CSV continued with --append holds one run per start.
struct RunReport
{
    std::vector<std::pair<QString, QString>> line; // its line column's key=value pairs
    qint64 firstMs = 0;
    qint64 lastMs = 0;
    qint64 rows = 0;
    std::vector<float> gaps; // ms from each row to the next, for the run's usual pace
    std::vector<std::pair<qint64, qint64>> longGaps; // those of OutageFloorMs or more

    QString value(const QString &key) const;
    // The time from row to row that polling keeps to: the interval watch was given, or the
    // median gap of the run; 0 when it cannot tell.
    double paceMs() const;
};

// A time without polling: between two runs, or a hole in the rows of one.
struct Outage
{
    qint64 fromMs = 0; // the last row before it
    qint64 toMs = 0;   // the first row after it
    bool betweenRuns = false;
    qint64 lengthMs() const { return toMs - fromMs; }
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
    // The line's settings as the CSV's line column carries them ("model=ЗЕМРА-А baud=9600 ..."):
    // the next observation begins a run with them.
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
    // The first run's line column, key by key.
    QString lineValue(const QString &key) const;
    // The runs in the order of their rows; the first one has no line when the CSV carries none.
    const std::vector<RunReport> &runs() const { return runList; }
    // Between the runs and within each, in time order.
    std::vector<Outage> outages() const;
    qint64 skipped() const { return skippedRows; }
    const QStringList &skipReasons() const { return reasons; }
    const std::vector<CsvGap> &csvGaps() const { return gaps; }

private:
    ReportKind reportKind;
    std::map<int, AddressReport> byAddress;
    qint64 total = 0;
    qint64 first = 0;
    qint64 last = 0;
    std::vector<RunReport> runList;
    std::optional<std::vector<std::pair<QString, QString>>> nextLine; // for the next run
    qint64 skippedRows = 0;
    QStringList reasons;
    std::vector<CsvGap> gaps;
};

// The jumps but those across an outage (the reading before it, the reading after): that is no
// change from one poll to the next, the axis had the outage's time to move.
std::vector<Jump> jumpsOutside(const std::vector<Jump> &jumps, const std::vector<Outage> &outages);
// The points with a gap wherever an outage lies between two of them: the trace breaks there.
std::vector<plot::Point> brokenAt(const std::vector<plot::Point> &points,
                                  const std::vector<Outage> &outages);

// The value at fraction q (0..1) of the sorted values (nearest rank); 0 for none.
double percentile(std::vector<double> values, double q);

} // namespace cli
