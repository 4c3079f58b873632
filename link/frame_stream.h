#pragma once

// A bus overheard: bytes in whatever reads the port hands over, frames out, each as a request
// or an answer. Frames are split by their length, not by the line's silences, which a USB
// adapter hides; every frame is confirmed by its CRC. Pure and allocation-free: one fixed
// buffer holds what is not judged yet.

#include "link/rtu_length.h"
#include "link/rtu_limits.h"
#include "link/rtu_step.h"
#include "link/rtu_verdict.h"

#include <QtGlobal>

#include <array>
#include <cstddef>

namespace rtu {

struct StreamEvent
{
    // Whole: a frame whose CRC holds; BadCrc: bytes that announce a frame of their length
    // whose CRC does not hold; Noise: bytes that form no frame (a piece of one, a stray byte).
    Verdict kind = Verdict::Noise;
    FrameRole role = FrameRole::Request; // Frame and BadCrc: what the bytes were taken for
    qint64 offset = 0;                   // the first byte's place in the stream, from 0
    std::size_t length = 0;
    const quint8 *bytes = nullptr; // valid until the next append()
};

class FrameStream
{
public:
    // Takes as many of the n bytes as there is room for and returns how many (at least one
    // once next() has returned false). Take every event next() has before appending more.
    std::size_t append(const quint8 *bytes, std::size_t n);
    // The next event, in stream order; false while more bytes are needed to tell.
    bool next(StreamEvent &event);
    // No more bytes will come (the run ends): what is waiting is judged as it stands.
    void finish() { finished = true; }

    // Bytes appended so far.
    qint64 received() const { return base + qint64(filled); }

private:
    Step judgeHead(std::size_t &length, FrameRole &role);
    bool knownFrameAt(std::size_t at) const;
    bool knownFrameAhead();
    Step knownFrameInside(std::size_t length) const;
    void push(Verdict kind, FrameRole role, std::size_t at, std::size_t length);
    void endRun(std::size_t at);
    FrameRole expectedRole() const;

    // Twice the longest frame: a frame being judged and the next reads behind it.
    std::array<quint8, 2 * MaxFrameLength> buffer{};
    std::size_t head = 0;   // the first byte not judged yet
    std::size_t filled = 0; // bytes held in buffer
    qint64 base = 0;        // stream offset of buffer[0]
    bool finished = false;

    // The last frame and the request before it, which tell what comes next.
    bool lastWasRequest = false;
    quint8 requestAddress = 0;
    quint8 requestFunction = 0;

    // Bytes skipped since the last frame: where the run began and what its first bytes
    // announced, to tell a damaged frame from noise once the run ends.
    bool inRun = false;
    std::size_t runStart = 0;
    FrameRole runExpected = FrameRole::Request;
    qint64 runRequestLength = -1;
    qint64 runAnswerLength = -1;

    // Stream offset of a whole frame of known length found ahead of head, -1 when none is.
    qint64 knownAhead = -1;

    // Events found in one step: a damaged frame, the noise after it, then the frame.
    std::array<StreamEvent, 3> queued{};
    std::size_t queuedCount = 0;
    std::size_t queuedTaken = 0;
};

} // namespace rtu
