#include "link/rtu_frame.h"

#include "link/crc16.h"

#include <algorithm>

namespace rtu {

std::size_t buildFrame(quint8 address, const quint8 *pdu, std::size_t length, FrameBuffer &frame)
{
    if (length > MaxPduLength)
        return 0;
    frame[0] = address;
    std::copy_n(pdu, length, frame.begin() + 1);
    // The CRC covers the address and the PDU; its low byte goes first on the line.
    const quint16 crc = modbusCrc16(frame.data(), length + 1);
    frame[length + 1] = quint8(crc & 0xFFu);
    frame[length + 2] = quint8(crc >> 8);
    return length + FrameOverhead;
}

bool crcHolds(const quint8 *frame, std::size_t n)
{
    if (n < 3)
        return false;
    const std::size_t crcAt = n - 2;
    const quint16 received = quint16(frame[crcAt] | (frame[crcAt + 1] << 8));
    return modbusCrc16(frame, crcAt) == received;
}

} // namespace rtu
