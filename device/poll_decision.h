#pragma once

// The poll cycle's choice of the next request: a pure table, apart from the window and the
// port.

#include "device/frames.h"

// What became of the answer to the request sent by the step before.
enum class AnswerOutcome
{
    NotAwaited, // no request was outstanding (first step, or its answer was discarded)
    Missing,    // nothing valid was read: no answer, wrong address or broken CRC
    Framed,     // an intact frame was read; it may still be judged a bad answer
};

// The request the next poll step sends, from the request of the step before, what became of
// its answer, the search the user asked for meanwhile (StartRefSearch or NoRequest) and the
// model selected now:
// - a requested search replaces the usual choice once, but only ЗЕМРА-А is sent one: for
//   any other model the search is dropped;
// - after an intact answer to a search, a search asked for meanwhile is dropped and the
//   coordinates are read;
// - after an intact answer to a coordinates read, ЗЕМРА-А's reference-mark state is read;
// - in every other case the coordinates are read.
PollRequest nextPollRequest(PollRequest last, AnswerOutcome outcome, PollRequest pending,
                            int modelIndex);
