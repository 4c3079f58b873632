// Fuzz target of the overheard-bus splitter (rtu::FrameStream): any bytes, in any chunking,
// must come out as events that cover the stream in order without gap or overlap and carry
// its bytes; every frame must have a CRC that holds (checked here bit by bit, apart from the
// link's table) and fit the longest frame; and a valid frame appended after the input, once
// the noise has had room to be passed over, must be found whole.
//
// Input: one byte that sets the chunk sizes (1 to 32, varying), then the bytes of the line.

#include "link/frame_stream.h"
#include "referencecrc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void expect(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "oracle mismatch: %s\n", what);
        std::abort();
    }
}

bool crcHoldsBitwise(const std::uint8_t *frame, std::size_t n)
{
    if (n < 3)
        return false;
    const QByteArray body(reinterpret_cast<const char *>(frame), int(n - 2));
    const quint16 crc = referenceCrc16(body);
    return frame[n - 2] == (crc & 0xFFu) && frame[n - 1] == (crc >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned chunking = data[0];
    // The input, then quiet: 300 bytes of the line's idle level, then one clean exchange.
    std::vector<std::uint8_t> line(data + 1, data + size);
    line.insert(line.end(), 300, 0xFF);
    const QByteArray request = withReferenceCrc(bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x06}));
    const std::size_t requestAt = line.size();
    line.insert(line.end(), request.begin(), request.end());

    rtu::FrameStream stream;
    qint64 covered = 0;
    bool requestFound = false;
    const auto take = [&] {
        rtu::StreamEvent e;
        while (stream.next(e)) {
            expect(e.offset == covered, "events cover the stream in order");
            expect(e.length > 0, "no empty event");
            expect(e.offset + qint64(e.length) <= qint64(line.size()), "event within the stream");
            expect(std::memcmp(e.bytes, line.data() + std::size_t(e.offset), e.length) == 0,
                   "an event carries the stream's bytes");
            if (e.kind == rtu::Verdict::Whole) {
                expect(e.length >= rtu::MinFrameLength && e.length <= rtu::MaxFrameLength,
                       "a frame's length");
                expect(crcHoldsBitwise(e.bytes, e.length), "a frame's CRC holds");
                requestFound = requestFound || (std::size_t(e.offset) == requestAt &&
                                                e.length == std::size_t(request.size()));
            }
            expect(e.length <= rtu::MaxFrameLength, "an event's length");
            covered = e.offset + qint64(e.length);
        }
    };
    std::size_t at = 0;
    for (unsigned step = 0; at < line.size(); ++step) {
        const std::size_t chunk = 1 + ((chunking + step * 7) % 32);
        std::size_t left = std::min(chunk, line.size() - at);
        while (left > 0) {
            const std::size_t taken = stream.append(line.data() + at, left);
            expect(taken > 0, "room for at least one byte once the events are taken");
            at += taken;
            left -= taken;
            take();
        }
    }
    stream.finish();
    take();
    expect(covered == qint64(line.size()), "every byte reported");
    expect(stream.received() == qint64(line.size()), "every byte received");
    expect(requestFound, "a clean frame after quiet is found");
    return 0;
}
