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

namespace {

// Length, address and CRC of a frame in one read.
bool wholeFrame(const quint8 *bytes, qint64 n, quint8 address)
{
    // A read that filled the whole buffer may have cut a longer stream: refuse it.
    if (n < MinAnswerLength || n >= qint64(std::tuple_size<FrameBuffer>::value))
        return false;
    if (bytes[0] != address)
        return false;
    const std::size_t crcAt = std::size_t(n) - 2;
    const quint16 received = quint16(bytes[crcAt] | (bytes[crcAt + 1] << 8));
    return modbusCrc16(bytes, crcAt) == received;
}

} // namespace

int checkAnswer(const quint8 *bytes, qint64 n, quint8 address, quint8 *pdu)
{
    if (!wholeFrame(bytes, n, address))
        return 0;
    const std::size_t pduLength = std::size_t(n) - FrameOverhead;
    std::copy_n(bytes + 1, pduLength, pdu);
    return int(pduLength);
}

bool answerUnfinished(const quint8 *bytes, qint64 n, quint8 address)
{
    return n > 0 && n < qint64(std::tuple_size<FrameBuffer>::value) &&
           !wholeFrame(bytes, n, address);
}

} // namespace rtu
