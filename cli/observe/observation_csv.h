#pragma once

// The CSV rows of observations, as watch and monitor have always written them: pure, so that
// a row can be held against the observation it came from.

#include "cli/observe/observation.h"

#include <QString>

namespace cli {

enum class CsvLayout
{
    Watch,        // time,absolute,relative,ref,captured,status
    WatchSeveral, // the same with the address after the time
    Monitor,      // time,address,function,request,...,settings,status,turnaround_ms
};

// The header line and one row, without the line end.
QString csvHeader(CsvLayout layout);
QString csvRow(CsvLayout layout, const Observation &observation);

// "12.3": a turnaround in milliseconds as the CSV holds it, to a tenth.
QString turnaroundText(double ms);
// The turnaround as the CSV gives it back. A report of the run takes this, not the exact
// value, so that it and the report made later from the run's CSV agree to the last digit.
double turnaroundAsWritten(double ms);

// "2026-03-01T12:00:00.125Z": milliseconds since the epoch in ISO 8601, UTC.
QString isoTime(qint64 wallMs);
// "03", "10": a function code in two hex digits.
QString functionHex(int function);
// "ok", "no answer", "bad CRC", "exception N", "other address N", "unasked answer",
// "broadcast", "wrong length": monitor's words for an exchange.
QString monitorStatusText(const Observation &observation);

} // namespace cli
