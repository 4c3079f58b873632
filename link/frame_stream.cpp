#include "link/frame_stream.h"

#include "link/crc16.h"
#include "link/rtu_frame.h"

#include <cstring>

namespace rtu {

qint64 requestLength(const quint8 *bytes, qint64 n)
{
    if (n < 2)
        return 0;
    switch (bytes[1]) {
    case 0x01: // the reads: address, function, first, quantity, CRC
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05: // write single coil or register: address and value
    case 0x06:
    case 0x08: // diagnostics: sub-function and data
        return 8;
    case 0x07: // exception status, event counter, event log, server id: the function alone
    case 0x0B:
    case 0x0C:
    case 0x11:
        return 4;
    case 0x0F: // write multiple coils or registers: first, quantity, byte count, the bytes
    case 0x10:
        return n < 7 ? 0 : 9 + qint64(bytes[6]);
    case 0x16: // mask write register: reference, AND mask, OR mask
        return 10;
    case 0x17: // read/write registers: two ranges, then the byte count of the written values
        return n < 11 ? 0 : 13 + qint64(bytes[10]);
    default:
        return -1;
    }
}

namespace {

// A length the bytes announce, as a candidate: 0 while undecided, -1 when none is possible.
qint64 candidate(qint64 announced)
{
    if (announced == 0)
        return 0;
    if (announced < qint64(MinFrameLength) || announced > qint64(MaxFrameLength))
        return -1;
    return announced;
}

// The length of the first frame of unknown function at bytes whose CRC holds, or 0. The
// CRC register run over a whole frame, its CRC included, ends at 0: only those ends are
// put to the check.
std::size_t unknownFrameLength(const quint8 *bytes, std::size_t n)
{
    const std::size_t limit = n < MaxFrameLength ? n : MaxFrameLength;
    quint16 crc = 0xFFFF;
    for (std::size_t i = 0; i < limit; ++i) {
        crc = quint16((crc >> 8) ^ crc16Table[(crc ^ bytes[i]) & 0xFFu]);
        if (crc == 0 && i + 1 >= MinFrameLength && crcHolds(bytes, i + 1))
            return i + 1;
    }
    return 0;
}

} // namespace

std::size_t FrameStream::append(const quint8 *bytes, std::size_t n)
{
    Q_ASSERT(queuedTaken == queuedCount);
    // Bytes of an unfinished run stay: its report points at them.
    const std::size_t keep = inRun ? runStart : head;
    if (keep > 0) {
        std::memmove(buffer.data(), buffer.data() + keep, filled - keep);
        filled -= keep;
        head -= keep;
        if (inRun)
            runStart -= keep;
        base += qint64(keep);
    }
    const std::size_t room = buffer.size() - filled;
    const std::size_t taken = n < room ? n : room;
    std::memcpy(buffer.data() + filled, bytes, taken);
    filled += taken;
    return taken;
}

FrameRole FrameStream::expectedRole() const
{
    // An answer comes from the address just asked, with the function asked (bit 7 set in an
    // exception); anything else begins the next request.
    const bool sameFunction =
        head + 1 >= filled || (buffer[head + 1] & 0x7Fu) == (requestFunction & 0x7Fu);
    return lastWasRequest && buffer[head] == requestAddress && sameFunction ? FrameRole::Answer
                                                                            : FrameRole::Request;
}

bool FrameStream::knownFrameAt(std::size_t at) const
{
    const quint8 *bytes = buffer.data() + at;
    const qint64 n = qint64(filled - at);
    for (const qint64 length :
         {candidate(requestLength(bytes, n)), candidate(announcedLength(bytes, n))}) {
        if (length > 0 && length <= n && crcHolds(bytes, std::size_t(length)))
            return true;
    }
    return false;
}

FrameStream::Verdict FrameStream::knownFrameInside(std::size_t length) const
{
    bool undecided = false;
    for (std::size_t at = head + 1; at < head + length; ++at) {
        const quint8 *bytes = buffer.data() + at;
        const qint64 n = qint64(filled - at);
        for (const qint64 announced :
             {candidate(requestLength(bytes, n)), candidate(announcedLength(bytes, n))}) {
            if (announced == 0 || announced > n)
                undecided = undecided || announced >= 0;
            else if (announced > 0 && crcHolds(bytes, std::size_t(announced)))
                return Verdict::Slide;
        }
    }
    // Held no longer than the longest frame: the buffer must keep room for the next read.
    const bool room = filled - head < MaxFrameLength;
    return undecided && room && !finished ? Verdict::Wait : Verdict::Frame;
}

bool FrameStream::knownFrameAhead()
{
    const qint64 here = base + qint64(head);
    if (knownAhead > here)
        return true;
    for (std::size_t at = head + 1; at + MinFrameLength <= filled; ++at) {
        if (knownFrameAt(at)) {
            knownAhead = base + qint64(at);
            return true;
        }
    }
    return false;
}

FrameStream::Verdict FrameStream::judgeHead(std::size_t &length, FrameRole &role)
{
    const quint8 *bytes = buffer.data() + head;
    const qint64 n = qint64(filled - head);
    const qint64 asRequest = candidate(requestLength(bytes, n));
    const qint64 asAnswer = candidate(announcedLength(bytes, n));
    const FrameRole expected = expectedRole();
    const struct
    {
        qint64 length;
        FrameRole role;
    } tries[] = {{expected == FrameRole::Answer ? asAnswer : asRequest, expected},
                 {expected == FrameRole::Answer ? asRequest : asAnswer,
                  expected == FrameRole::Answer ? FrameRole::Request : FrameRole::Answer}};
    bool undecided = false;
    for (const auto &t : tries) {
        if (t.length == 0 || t.length > n) {
            undecided = undecided || t.length >= 0;
            continue;
        }
        if (t.length > 0 && crcHolds(bytes, std::size_t(t.length))) {
            length = std::size_t(t.length);
            role = t.role;
            return Verdict::Frame;
        }
    }
    // A function of unknown length either way ends where a CRC holds.
    if (requestLength(bytes, n) < 0 && announcedLength(bytes, n) < 0) {
        if (const std::size_t found = unknownFrameLength(bytes, std::size_t(n))) {
            // Any length is tried, so a CRC holds by chance now and then (noise before a
            // frame, running into its first bytes): a frame whose length its bytes announce,
            // beginning inside, outweighs it.
            const Verdict inside = knownFrameInside(found);
            if (inside != Verdict::Frame)
                return inside;
            length = found;
            role = expected;
            return Verdict::Frame;
        }
        undecided = undecided || n < qint64(MaxFrameLength);
    }
    if (!undecided || finished)
        return Verdict::Slide;
    // A whole frame further on means these bytes began none: waiting would only hold it back.
    return knownFrameAhead() ? Verdict::Slide : Verdict::Wait;
}

void FrameStream::push(StreamEvent::Kind kind, FrameRole role, std::size_t at, std::size_t length)
{
    StreamEvent &event = queued[queuedCount++];
    event.kind = kind;
    event.role = role;
    event.offset = base + qint64(at);
    event.length = length;
    event.bytes = buffer.data() + at;
    if (kind == StreamEvent::Kind::Skipped)
        return;
    lastWasRequest = role == FrameRole::Request;
    if (lastWasRequest) {
        requestAddress = buffer[at];
        requestFunction = length > 1 ? buffer[at + 1] : 0;
    }
}

void FrameStream::endRun(std::size_t at)
{
    if (!inRun)
        return;
    inRun = false;
    const qint64 run = qint64(at - runStart);
    // A run whose first bytes announce a frame that fits in it, in the role expected there,
    // was that frame damaged on the line (noise may follow it); anything else is noise.
    // Address 0 answers nothing and 248 up are no one's: no frame of the device begins so.
    const quint8 address = buffer[runStart];
    const qint64 expected = runExpected == FrameRole::Answer ? runAnswerLength : runRequestLength;
    const qint64 other = runExpected == FrameRole::Answer ? runRequestLength : runAnswerLength;
    const FrameRole otherRole =
        runExpected == FrameRole::Answer ? FrameRole::Request : FrameRole::Answer;
    const qint64 length = expected >= 0 ? expected : other;
    const FrameRole role = expected >= 0 ? runExpected : otherRole;
    if (address >= 1 && address <= 247 && length > 0 && length <= run) {
        push(StreamEvent::Kind::BadCrc, role, runStart, std::size_t(length));
        if (length < run)
            push(StreamEvent::Kind::Skipped, role, runStart + std::size_t(length),
                 std::size_t(run - length));
        return;
    }
    push(StreamEvent::Kind::Skipped, FrameRole::Request, runStart, std::size_t(run));
}

bool FrameStream::next(StreamEvent &event)
{
    if (queuedTaken == queuedCount) {
        queuedTaken = queuedCount = 0;
        for (;;) {
            const std::size_t n = filled - head;
            if (n == 0 || (n < MinFrameLength && !finished)) {
                if (n == 0 && finished)
                    endRun(head);
                break;
            }
            std::size_t length = 0;
            FrameRole role = FrameRole::Request;
            const Verdict verdict = judgeHead(length, role);
            if (verdict == Verdict::Wait)
                break;
            if (verdict == Verdict::Frame) {
                endRun(head);
                push(StreamEvent::Kind::Frame, role, head, length);
                head += length;
                break;
            }
            // Slide one byte: a frame may begin at the next.
            if (!inRun) {
                inRun = true;
                runStart = head;
                const quint8 *bytes = buffer.data() + head;
                runExpected = expectedRole();
                runRequestLength = candidate(requestLength(bytes, qint64(n)));
                runAnswerLength = candidate(announcedLength(bytes, qint64(n)));
            }
            ++head;
            // A line of noise is reported in pieces, not held back.
            if (head - runStart >= MaxFrameLength) {
                push(StreamEvent::Kind::Skipped, FrameRole::Request, runStart, head - runStart);
                inRun = false;
                break;
            }
        }
    }
    if (queuedTaken == queuedCount)
        return false;
    event = queued[queuedTaken++];
    return true;
}

} // namespace rtu
