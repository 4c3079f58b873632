#pragma once

// The pieces the report's page is made of, shared by its files: the words and numbers as the
// report writes them (report_words.cpp) and one address's section (report_section.cpp).

#include "cli/report/report_data.h"

#include <QString>

#include <optional>
#include <vector>

namespace cli {

QString esc(const QString &text);
// "2026-03-01 12:00:00.125 UTC".
QString timeText(qint64 ms);
// Numbers in the locale's own form, for the reader; data-* attributes keep the C form.
QString decimal(double value, int decimals);
QString whole(qint64 value);
// <p class="note">: what the report says beside its figures.
QString note(const QString &text);
// A table lists this many rows; moreRows() says how many it left out, if any.
constexpr std::size_t ListedRows = 200;
QString moreRows(std::size_t rows);
// "14 min", "2 h 5 min", "40 s": how long an outage lasted, to the second.
QString durationText(qint64 ms);

// The poll interval: watch's own (the shortest of its runs), or what the master kept to on
// the monitored bus.
std::optional<double> pollIntervalMs(const ReportData &data, const AddressReport &a);

// One address's <section>: its trace, jumps, line health and turnaround.
QString addressSection(const ReportData &data, const AddressReport &a,
                       const std::vector<Outage> &outages);

} // namespace cli
