#pragma once

// One step at the head of a buffer of bytes off the line: a frame of the role asked for
// begins there, more bytes are needed to tell, or no frame begins there and the byte is
// skipped. Whoever reads the line (a master waiting on its answer, a listener splitting a
// bus) takes its frames by these steps.

#include "link/rtu_length.h"

#include <cstddef>

namespace rtu {

enum class Step
{
    Frame, // a frame of length bytes whose CRC holds
    Wait,  // the bytes so far may still become a frame
    Skip,  // no frame begins at the first byte
};

struct HeadStep
{
    Step step = Step::Skip;
    std::size_t length = 0; // Frame: the frame's length
};

// The step at the head of the n bytes, taking them for a frame of role. A function whose
// length is not fixed ends where a CRC first holds. With mayGrow false nothing is waited on.
HeadStep stepAt(const quint8 *bytes, std::size_t n, FrameRole role, bool mayGrow);

// The length of the first frame at bytes whose CRC holds, trying every end; 0 when none.
std::size_t crcEnd(const quint8 *bytes, std::size_t n);

} // namespace rtu
