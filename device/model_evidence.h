#pragma once

// Which model a device is, from what it answered to the reference-mark read. Both models
// answer the coordinates read alike, so only this read can tell, and only where its answer
// can come from one model alone: a captured mark (only ЗЕМРА-А has the mark) or a refusal
// (every ЗЕМРА-А answers the read). A mark not captured proves nothing.

#include <optional>

enum class RefMarkReadOutcome
{
    Captured,    // an accepted answer, the coil reads 1
    NotCaptured, // an accepted answer, any other status byte
    Refused,     // an exception answer from the device
    Silent,      // no answer, from a device that answered the coordinates read just before
    Unclear,     // bytes that are no answer (bad CRC, wrong length, another address)
};

// ModelA or ModelB where the outcome allows only one, else none.
std::optional<int> modelFromRefMarkRead(RefMarkReadOutcome outcome);

// Whether the outcome is one that the given model never gives.
bool contradictsModel(int model, RefMarkReadOutcome outcome);
