#include "device/poll_decision.h"

PollRequest nextPollRequest(PollRequest last, AnswerOutcome outcome, PollRequest pending,
                            int modelIndex)
{
    const bool modelA = modelIndex == ModelA;
    // A search for any other model would reach the device as a write of register 0, which
    // for ЗЕМРА-Б holds its communication settings.
    if (pending == StartRefSearch && !modelA)
        pending = NoRequest;

    if (outcome == AnswerOutcome::Framed) {
        if (last == StartRefSearch)
            return ReadCoordinates;
        if (last == ReadCoordinates && pending == NoRequest && modelA)
            return ReadRefMarkState;
    }
    return pending != NoRequest ? pending : ReadCoordinates;
}
