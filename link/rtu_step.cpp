#include "link/rtu_step.h"

#include "link/crc16.h"
#include "link/rtu_frame.h"
#include "link/rtu_limits.h"

namespace rtu {

std::size_t crcEnd(const quint8 *bytes, std::size_t n)
{
    // The CRC register run over a whole frame, its CRC included, ends at 0: only those ends
    // are put to the check.
    const std::size_t limit = n < MaxFrameLength ? n : MaxFrameLength;
    quint16 crc = 0xFFFF;
    for (std::size_t i = 0; i < limit; ++i) {
        crc = quint16((crc >> 8) ^ crc16Table[(crc ^ bytes[i]) & 0xFFu]);
        if (crc == 0 && i + 1 >= MinFrameLength && crcHolds(bytes, i + 1))
            return i + 1;
    }
    return 0;
}

HeadStep stepAt(const quint8 *bytes, std::size_t n, FrameRole role, bool mayGrow)
{
    HeadStep s;
    // No frame comes from an address no one has (248 up), nor an answer from the broadcast
    // address: a line at a wrong speed gives runs of 0xFF and 0x00, whose CRC holds.
    const bool broadcast = role == FrameRole::Request && n > 0 && bytes[0] == 0;
    if (n > 0 && !isDeviceAddress(bytes[0]) && !broadcast)
        return s;
    const qint64 length = frameLength(bytes, qint64(n), role);
    if (length < 0) {
        s.length = crcEnd(bytes, n);
        s.step = s.length > 0                    ? Step::Frame
                 : mayGrow && n < MaxFrameLength ? Step::Wait
                                                 : Step::Skip;
        return s;
    }
    // A count that announces more than the longest frame begins none, even once that many
    // bytes are held: a CRC that holds over them is chance.
    if (length > qint64(MaxFrameLength))
        return s;
    if (length == 0 || std::size_t(length) > n) {
        s.step = mayGrow ? Step::Wait : Step::Skip;
        return s;
    }
    const auto whole = std::size_t(length);
    if (whole < MinFrameLength || !crcHolds(bytes, whole))
        return s;
    s.step = Step::Frame;
    s.length = whole;
    return s;
}

} // namespace rtu
