#pragma once

// The CSV of watch or monitor read back for a report: the header names the layout, each row
// becomes the observation it was written from. Rows that cannot be read are skipped and
// counted, each with its line number; a file that is not ours is refused.

#include "cli/report/report_data.h"

#include <QString>

#include <optional>

namespace cli {

// A row of ours is a few hundred bytes, the line column included; a longer line is one bad
// row, skipped to its newline without being kept.
constexpr qint64 MaxCsvLineBytes = 4096;
// The longest turnaround a row may give: monitor pairs an answer with its request only while
// the line is quiet between them; a minute is beyond any device's.
constexpr double MaxTurnaroundMs = 60000;
// Modbus addresses of a device; 0 is the broadcast.
constexpr int MaxDeviceAddress = 247;

struct ReportInput
{
    std::optional<ReportData> data; // none when the file cannot give a report
    QString sha256;                 // of the whole file, hex
    QString error;                  // why there is no report, translated
    qint64 rows = 0;                // data rows, read or skipped
};

ReportInput readReportCsv(const QString &path);

// One row's time, "2026-03-01T12:00:00.125Z", in milliseconds since the epoch; none unless
// it is a time of the calendar from 1970 on.
std::optional<qint64> parseIsoTime(const char *text, std::size_t length);
// The status words of watch's or monitor's CSV.
std::optional<ObservedStatus> parseStatus(const QString &text, int *code);

} // namespace cli
