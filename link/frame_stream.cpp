#include "link/frame_stream.h"

#include "link/rtu_frame.h"
#include "link/rtu_step.h"

#include <cstring>

namespace rtu {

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
    const bool sameFunction = head + 1 >= filled || (buffer[head + 1] | ExceptionFlag) ==
                                                        (requestFunction | ExceptionFlag);
    return lastWasRequest && buffer[head] == requestAddress && sameFunction ? FrameRole::Answer
                                                                            : FrameRole::Request;
}

namespace {

constexpr FrameRole Roles[] = {FrameRole::Request, FrameRole::Answer};

// The step at bytes for a role whose length the bytes announce; Skip for one of unknown
// length, which only a CRC found by trying every end could frame.
HeadStep knownStep(const quint8 *bytes, std::size_t n, FrameRole role, bool mayGrow)
{
    if (frameLength(bytes, qint64(n), role) < 0)
        return {};
    return stepAt(bytes, n, role, mayGrow);
}

} // namespace

bool FrameStream::knownFrameAt(std::size_t at) const
{
    for (const FrameRole role : Roles) {
        if (knownStep(buffer.data() + at, filled - at, role, false).step == Step::Frame)
            return true;
    }
    return false;
}

Step FrameStream::knownFrameInside(std::size_t length) const
{
    bool undecided = false;
    for (std::size_t at = head + 1; at < head + length; ++at) {
        for (const FrameRole role : Roles) {
            const Step step = knownStep(buffer.data() + at, filled - at, role, true).step;
            if (step == Step::Frame)
                return Step::Skip;
            undecided = undecided || step == Step::Wait;
        }
    }
    // Held no longer than the longest frame: the buffer must keep room for the next read.
    const bool room = filled - head < MaxFrameLength;
    return undecided && room && !finished ? Step::Wait : Step::Frame;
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

Step FrameStream::judgeHead(std::size_t &length, FrameRole &role)
{
    const quint8 *bytes = buffer.data() + head;
    const std::size_t n = filled - head;
    const FrameRole expected = expectedRole();
    const FrameRole other = expected == FrameRole::Answer ? FrameRole::Request : FrameRole::Answer;
    bool undecided = false;
    bool answerAwaited = false;
    for (const FrameRole r : {expected, other}) {
        const HeadStep s = knownStep(bytes, n, r, true);
        undecided = undecided || s.step == Step::Wait;
        answerAwaited =
            answerAwaited || (r == FrameRole::Answer && r == expected && s.step == Step::Wait);
        if (s.step == Step::Frame) {
            length = s.length;
            role = r;
            return Step::Frame;
        }
    }
    // A function of unknown length either way ends where a CRC holds.
    if (frameLength(bytes, qint64(n), FrameRole::Request) < 0 &&
        frameLength(bytes, qint64(n), FrameRole::Answer) < 0) {
        const HeadStep s = stepAt(bytes, n, expected, n < MaxFrameLength);
        if (s.step == Step::Frame) {
            // Any length is tried, so a CRC holds by chance now and then (noise before a
            // frame, running into its first bytes): a frame whose length its bytes announce,
            // beginning inside, outweighs it.
            const Step inside = knownFrameInside(s.length);
            if (inside != Step::Frame)
                return inside;
            length = s.length;
            role = expected;
            return Step::Frame;
        }
        undecided = undecided || s.step == Step::Wait;
    }
    if (!undecided || finished)
        return Step::Skip;
    // The answer to the request just heard, from its address with its function, is waited on
    // for the length it announces: its values may hold a CRC that a shorter frame's bytes
    // would end with.
    if (answerAwaited)
        return Step::Wait;
    // A whole frame further on means these bytes began none: waiting would only hold it back.
    return knownFrameAhead() ? Step::Skip : Step::Wait;
}

void FrameStream::push(Verdict kind, FrameRole role, std::size_t at, std::size_t length)
{
    StreamEvent &event = queued[queuedCount++];
    event.kind = kind;
    event.role = role;
    event.offset = base + qint64(at);
    event.length = length;
    event.bytes = buffer.data() + at;
    if (kind == Verdict::Noise)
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
    const quint8 address = buffer[runStart];
    const qint64 expected = runExpected == FrameRole::Answer ? runAnswerLength : runRequestLength;
    const qint64 other = runExpected == FrameRole::Answer ? runRequestLength : runAnswerLength;
    const FrameRole otherRole =
        runExpected == FrameRole::Answer ? FrameRole::Request : FrameRole::Answer;
    const qint64 length = expected >= 0 ? expected : other;
    const FrameRole role = expected >= 0 ? runExpected : otherRole;
    if (isDeviceAddress(address) && length > 0 && length <= run) {
        push(Verdict::BadCrc, role, runStart, std::size_t(length));
        if (length < run)
            push(Verdict::Noise, role, runStart + std::size_t(length), std::size_t(run - length));
        return;
    }
    push(Verdict::Noise, FrameRole::Request, runStart, std::size_t(run));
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
            const Step step = judgeHead(length, role);
            if (step == Step::Wait)
                break;
            if (step == Step::Frame) {
                endRun(head);
                push(Verdict::Whole, role, head, length);
                head += length;
                break;
            }
            // Slide one byte: a frame may begin at the next.
            if (!inRun) {
                inRun = true;
                runStart = head;
                const quint8 *bytes = buffer.data() + head;
                runExpected = expectedRole();
                runRequestLength = candidate(frameLength(bytes, qint64(n), FrameRole::Request));
                runAnswerLength = candidate(frameLength(bytes, qint64(n), FrameRole::Answer));
            }
            ++head;
            // A line of noise is reported in pieces, not held back.
            if (head - runStart >= MaxFrameLength) {
                push(Verdict::Noise, FrameRole::Request, runStart, head - runStart);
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
