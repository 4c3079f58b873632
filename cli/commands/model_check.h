#pragma once

// The check of -m that read and watch make from the device's answer to the reference-mark
// read, in the words they warn with.

#include "cli/line/answer_status.h"
#include "cli/options/options.h"
#include "device/frames.h"
#include "device/model_evidence.h"

#include <QString>

namespace cli {

// What a reference-mark read's answer says of the model.
RefMarkReadOutcome refMarkReadOutcome(const Judged &judged);
// What read and watch say of -m from the answer to the reference-mark read (checkModel): the
// warning when it is one that the model of -m never gives, with the coordinates under the
// other model; under -m B, where it cannot tell, that the model could not be checked, with
// the coordinates under both; empty when it agrees. coordinatesPdu: the PDU of an accepted
// coordinates answer of the same device, or null (-m A only) when there is none yet.
QString modelCheckText(const Options &options, const Judged &refMarkAnswer,
                       const quint8 *coordinatesPdu);
// "absolute=A relative=R ref=F": the coordinates as read prints them and the check quotes
// them under each model.
QString coordinatesText(const Coordinates &c);

} // namespace cli
