#pragma once

// zemra-cli's commands, each on an open line; each returns the program's exit status.

#include "cli/line/answer_status.h"
#include "cli/line/line.h"
#include "cli/monitor/run_monitor.h"
#include "cli/options/options.h"
#include "device/model_evidence.h"

#include <QElapsedTimer>

namespace cli {

// Opens the port, sets the line up and runs the command; ExitInterrupted when a stop signal
// came meanwhile, once the command has told what it did; ExitOutputFailed, before that, when
// an output or stdout could not be written.
int runCommand(const Options &options);

int runScan(Line &line, const Options &options);
int runRead(Line &line, const Options &options);
int runWatch(Line &line, const Options &options);
int runSet(Line &line, const Options &options);
int runArm(Line &line, const Options &options);
// Reads a CSV of watch or monitor and writes its report; no port.
int runReport(const Options &options);

// What a reference-mark read's answer says of the model.
RefMarkReadOutcome refMarkReadOutcome(const Judged &judged);
// What read and watch say of -m from the answer to the reference-mark read (checkModel): the
// warning when it is one that the model of -m never gives, with the coordinates under the
// other model; under -m B, where it cannot tell, that the model could not be checked, with
// the coordinates under both; empty when it agrees. coordinatesPdu: the PDU of an accepted
// coordinates answer of the same device, or null (-m A only) when there is none yet.
QString modelCheckText(const Options &options, const Judged &refMarkAnswer,
                       const quint8 *coordinatesPdu);

} // namespace cli
