// The check of -m from the reference-mark read's answer, and its warnings.

#include "cli/commands/model_check.h"

#include "cli/common/text.h"
#include "cli/line/exchange.h"

namespace cli {

// runRead prints this same text to stdout for scripts and appends " captured=" to it, so a change
// of wording or field order here alters that output as well as the warnings.
QString coordinatesText(const Coordinates &c)
{
    return QStringLiteral("absolute=%1 relative=%2 ref=%3")
        .arg(c.absolute)
        .arg(c.relative)
        .arg(c.lastRefMark);
}

RefMarkReadOutcome refMarkReadOutcome(const Judged &judged)
{
    switch (judged.status) {
    case ObservedStatus::Ok:
        // The PDU is read only under Ok: judgeAssessed leaves it zeroed for a silent or garbled
        // answer, and zeros are not a state the device reported.
        return refMarkCaptured(judged.pdu.data()) ? RefMarkReadOutcome::Captured
                                                  : RefMarkReadOutcome::NotCaptured;
    case ObservedStatus::Exception:
        return RefMarkReadOutcome::Refused;
    case ObservedStatus::NoAnswer:
        return RefMarkReadOutcome::Silent;
    // A bad CRC, another address or a wrong length: bytes came back, but they tell nothing about
    // the model.
    default:
        break;
    }
    return RefMarkReadOutcome::Unclear;
}

QString modelCheckText(const Options &options, const Judged &refMarkAnswer,
                       const quint8 *coordinatesPdu)
{
    const RefMarkReadOutcome outcome = refMarkReadOutcome(refMarkAnswer);
    // Decodes the same PDU bytes in the order of either model. The pointer is passed on unchecked,
    // so a path that may have no coordinates must branch off before calling this.
    const auto under = [&](int model) {
        return coordinatesText(decodeCoordinates(model, coordinatesPdu));
    };
    switch (checkModel(options.model, outcome)) {
    case ModelCheck::Agrees:
        // runRead tests for this empty text and then prints no warning.
        return {};
    case ModelCheck::Contradicts:
        if (options.model == ModelA) {
            // The only branch that allows for missing coordinates; all the later ones quote them.
            if (coordinatesPdu == nullptr)
                return Text::tr("the device answers the coordinates read but not the "
                                "reference-mark read, which every ЗЕМРА-А answers: is it a "
                                "ЗЕМРА-Б? Try -m B, or zemra-cli scan, which names the model");
            return Text::tr("the device answers the coordinates read but not the reference-mark "
                            "read, which every ЗЕМРА-А answers: is it a ЗЕМРА-Б? Try -m B, "
                            "which gives %1, or zemra-cli scan, which names the model")
                .arg(under(ModelB));
        }
        return Text::tr("the device reports a captured reference mark, which only a ЗЕМРА-А "
                        "has: the coordinates read in the ЗЕМРА-Б order are wrong; try -m A, "
                        "which gives %1")
            .arg(under(ModelA));
    case ModelCheck::Unchecked:
        break;
    }
    if (outcome == RefMarkReadOutcome::NotCaptured)
        return Text::tr("the model could not be checked: the device answers the reference-mark "
                        "read as a ЗЕМРА-А does (the mark not captured), and a ЗЕМРА-Б may too; "
                        "compare with the sensor's position: -m A gives %1, -m B gives %2")
            .arg(under(ModelA), under(ModelB));
    // Silence, a refusal and an unclear answer all end here, told apart by the status words. The
    // three texts go into one arg() call, so a "%" sequence inside one is not taken for a
    // placeholder.
    return Text::tr("the model could not be checked (the reference-mark read: %1); compare with "
                    "the sensor's position: -m A gives %2, -m B gives %3")
        .arg(statusWords(refMarkAnswer), under(ModelA), under(ModelB));
}

} // namespace cli
