#pragma once

// Which model a device is, from what it answered to the reference-mark read. Both models
// answer the coordinates read alike, so only this read can tell, and only where its answer
// can come from one model alone: a captured mark (only ЗЕМРА-А can capture one) or a refusal
// (every ЗЕМРА-А answers the read). A mark not captured proves nothing: what a ЗЕМРА-Б
// answers to the read is not specified, and it may answer as a ЗЕМРА-А whose mark is not
// captured does (zemra-sim --model B does).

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

// What read and watch say of the model given with -m, from the reference-mark read.
enum class ModelCheck
{
    Agrees,      // nothing to say
    Contradicts, // an answer the model of -m never gives
    Unchecked,   // -m B, and an answer that a ЗЕМРА-А gives and that cannot tell
};

// Contradicts where contradictsModel; Unchecked for -m B when the outcome tells no model:
// the device then answered a read that a ЗЕМРА-Б is not known to answer, as a ЗЕМРА-А does.
// For -m A the same outcome is the chosen model's own answer, and Agrees.
ModelCheck checkModel(int model, RefMarkReadOutcome outcome);
