#pragma once

// How long a frame is, from its first bytes, by the lengths of the one function table
// (modbus_functions): for the answers a master reads, the requests a slave or a listener
// reads, in both directions.

#include <QtGlobal>

namespace rtu {

enum class FrameRole
{
    Request,
    Answer
};

// Length of the whole frame (address to CRC) of role that bytes begin, from its function
// code and, where the function carries one, its byte count: 0 while too few bytes have
// arrived to tell, -1 for a function whose length is not fixed in that direction.
qint64 frameLength(const quint8 *bytes, qint64 n, FrameRole role);

} // namespace rtu
