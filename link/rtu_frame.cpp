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

qint64 announcedLength(const quint8 *bytes, qint64 n)
{
    if (n < 2)
        return 0;
    const quint8 function = bytes[1];
    // An exception answer: address, function with bit 7 set, exception code, CRC.
    if (function & 0x80u)
        return 5;
    switch (function) {
    case 0x07: // read exception status: one status byte
        return 5;
    case 0x05: // write single coil or register, diagnostics, event counter, write multiple:
    case 0x06: // address, function, two words, CRC
    case 0x08:
    case 0x0B:
    case 0x0F:
    case 0x10:
        return 8;
    case 0x16: // mask write register: three words
        return 10;
    case 0x01: // the reads: address, function, byte count, the bytes it counts, CRC
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x0C:
    case 0x11:
    case 0x14:
    case 0x15:
    case 0x17:
        return n < 3 ? 0 : 5 + qint64(bytes[2]);
    default:
        return -1;
    }
}

} // namespace rtu
