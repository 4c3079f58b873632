#pragma once

// The commissioning report as one self-contained HTML file: no script, no external font,
// style or image; inline SVG plots; a print stylesheet for A4. Its words are the
// technician's (Text::tr); its numbers are also in data-* attributes for a reader that checks
// them against the CSV.

#include "cli/report/report_data.h"

#include <QByteArray>
#include <QString>

namespace cli {

struct ReportSource
{
    QString csvName;   // the CSV's file name, or "" when the run wrote none
    QString csvSha256; // hex, or ""
};

QByteArray reportHtml(const ReportData &data, const ReportSource &source);

// The status's name in the report, translated.
QString statusName(ObservedStatus status);

} // namespace cli
