/*
 * Judges a model by its answer to the reference-mark read: modelFromRefMarkRead() draws the
 * conclusion, and the other two compare it with the given model.
 */
#include "model_evidence.h"

#include "frames.h"

std::optional<int> modelFromRefMarkRead(RefMarkReadOutcome outcome)
{
    switch (outcome) {
    case RefMarkReadOutcome::Captured:
        return ModelA;
    case RefMarkReadOutcome::Refused:
    case RefMarkReadOutcome::Silent:
        return ModelB;
    case RefMarkReadOutcome::NotCaptured:
    case RefMarkReadOutcome::Unclear:
        break;
    }
    return std::nullopt;
}

bool contradictsModel(int model, RefMarkReadOutcome outcome)
{
    const std::optional<int> told = modelFromRefMarkRead(outcome);
    return told && *told != model;
}

ModelCheck checkModel(int model, RefMarkReadOutcome outcome)
{
    if (contradictsModel(model, outcome))
        return ModelCheck::Contradicts;
    // Reached only without a contradiction; for ModelB, NotCaptured and Unclear end here.
    if (model == ModelB && !modelFromRefMarkRead(outcome))
        return ModelCheck::Unchecked;
    return ModelCheck::Agrees;
}
