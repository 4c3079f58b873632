#pragma once

// One exchange of a command with a device: a poll request and its judged answer, and what
// became of it in a technician's words.

#include "cli/line/answer_status.h"
#include "cli/line/line.h"
#include "cli/options/allowances.h"
#include "device/frames.h"

#include <QString>

namespace cli {

// One exchange: sends the poll request and reads its answer within the line's time and the
// allowances, plus slackUs for a device that is known to be there. sentWallMs, when given,
// gets the wall time the request went out (milliseconds since the epoch, UTC).
Judged exchange(Line &line, PollRequest request, const Allowances &allowances, qint64 slackUs,
                qint64 *sentWallMs = nullptr);

// What became of a request, in a message; the CSV's status column stays statusText().
QString statusWords(ObservedStatus status);
QString statusWords(const Judged &judged);

} // namespace cli
