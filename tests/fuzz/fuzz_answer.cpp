// Fuzz target of the receive and judge path: what one read returns goes through the frame
// assembler (rtu::acceptAnswer, rtu::assessAnswer), answerAccepted, decodeCoordinates and
// refMarkCaptured, and every result
// is compared with an oracle written here a second time from the documented rules (a
// bit-by-bit CRC, the accept table, the register order of each model). Whatever acceptAnswer
// takes is a frame of the read whose CRC holds; a frame that rtu::buildFrame writes must come
// back through it, and with any single bit flipped on the line it is never taken whole.
//
// Input: one selector byte, then the bytes of one read. The selector is XORed onto the read's
// first byte to give the address the link expects (0: the address the frame carries) and
// picks the bit that is flipped on the way back. Every PDU is judged for every kind and
// decoded for both models. The bytes of the read end where the input ends, so that
// AddressSanitizer sees any read past them; every buffer handed to the code under test has
// exactly the size it is promised.

#include "device/frames.h"
#include "link/frame_assembler.h"
#include "link/rtu_frame.h"
#include "referencecrc.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "oracle mismatch: %s\n", what);
    std::abort();
}

void expect(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

quint16 crcOf(const std::uint8_t *bytes, std::size_t count)
{
    return referenceCrc16(
        QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), int(count)));
}

// Whether the length bytes at `at` of the read are a frame from the address: 5 to 255 bytes,
// the last two the CRC of all before them, low byte first.
bool frameAt(const std::uint8_t *bytes, std::int64_t n, std::size_t at, std::size_t length,
             std::uint8_t address)
{
    if (length < 5 || length > 255 || std::int64_t(at + length) > n || bytes[at] != address)
        return false;
    const std::size_t body = at + length - 2;
    return crcOf(bytes + at, length - 2) == quint16(bytes[body] | (bytes[body + 1] << 8));
}

// The read as one frame: the first byte the device's address, the CRC at the end.
bool frameAcceptable(const std::uint8_t *bytes, std::int64_t n, std::uint8_t address)
{
    if (n < 5 || n > 255 || bytes[0] != address)
        return false;
    const std::size_t body = std::size_t(n) - 2;
    return crcOf(bytes, body) == quint16(bytes[body] | (bytes[body + 1] << 8));
}

// The accept table: only the PDU length and the function code count.
bool pduAcceptable(AnswerKind kind, const std::uint8_t *pdu, std::size_t length)
{
    if (length == 0)
        return false;
    switch (kind) {
    case AnswerKind::ReadCoordinates:
        return length == 14 && pdu[0] == 0x03;
    case AnswerKind::ReadRefMarkState:
        return length == 3 && pdu[0] == 0x01;
    case AnswerKind::StartRefSearch:
        return length == 5 && pdu[0] == 0x10;
    case AnswerKind::SettingsWrite:
        return pdu[0] == 0x10;
    }
    return false;
}

// Value i of a coordinates answer: ЗЕМРА-Б sends the high register first, every other model
// the low register first; each register high byte first.
std::int32_t expectedValue(int model, const std::uint8_t *pdu, int i)
{
    const std::uint8_t *b = pdu + 2 + 4 * i;
    const std::uint8_t order[4] = {b[2], b[3], b[0], b[1]};
    const std::uint8_t *msbFirst = model == ModelB ? b : order;
    std::uint32_t raw = 0;
    for (int k = 0; k < 4; ++k)
        raw = (raw << 8) | msbFirst[k];
    std::int32_t value;
    std::memcpy(&value, &raw, sizeof value); // two's complement
    return value;
}

// A copy on the heap of exactly length bytes: reading past the promised size is caught.
std::unique_ptr<std::uint8_t[]> exactCopy(const std::uint8_t *bytes, std::size_t length)
{
    // No input comes near this; said here, the optimiser stops warning of copies that large.
    if (length > std::size_t(PTRDIFF_MAX))
        std::abort();
    auto copy = std::make_unique<std::uint8_t[]>(length);
    std::copy_n(bytes, length, copy.get());
    return copy;
}

// Judges a PDU for every kind and decodes what is accepted, each against the oracle.
void judge(const std::uint8_t *bytes, std::size_t length)
{
    const auto pdu = exactCopy(bytes, length);
    constexpr AnswerKind kinds[] = {AnswerKind::ReadCoordinates, AnswerKind::ReadRefMarkState,
                                    AnswerKind::StartRefSearch, AnswerKind::SettingsWrite};
    for (const AnswerKind kind : kinds)
        expect(answerAccepted(kind, pdu.get(), length) == pduAcceptable(kind, pdu.get(), length),
               "answerAccepted(AnswerKind) against the accept table");

    constexpr PollRequest requests[] = {ReadCoordinates, ReadRefMarkState, StartRefSearch};
    for (std::size_t i = 0; i < 3; ++i)
        expect(answerAccepted(requests[i], pdu.get(), length) ==
                   pduAcceptable(kinds[i], pdu.get(), length),
               "answerAccepted(PollRequest) against the accept table");
    expect(!answerAccepted(NoRequest, pdu.get(), length), "no answer is awaited for NoRequest");

    if (pduAcceptable(AnswerKind::ReadCoordinates, pdu.get(), length)) {
        // Index 2 stands for any index beyond the two models: it decodes as ЗЕМРА-А.
        for (const int model : {ModelA, ModelB, 2}) {
            const Coordinates c = decodeCoordinates(model, pdu.get());
            expect(c.absolute == expectedValue(model, pdu.get(), 0), "absolute coordinate");
            expect(c.relative == expectedValue(model, pdu.get(), 1), "relative coordinate");
            expect(c.lastRefMark == expectedValue(model, pdu.get(), 2), "last reference mark");
        }
    }
    if (pduAcceptable(AnswerKind::ReadRefMarkState, pdu.get(), length))
        expect(refMarkCaptured(pdu.get()) == (pdu[2] == 1), "reference-mark state");
}

constexpr std::uint8_t Untouched = 0xA5;

// The window's one-read judgement, with no echo to leave out.
int checkAnswer(const std::uint8_t *bytes, std::int64_t n, std::uint8_t address, std::uint8_t *pdu)
{
    rtu::AnswerContext context;
    context.address = address;
    return rtu::acceptAnswer(bytes, n, context, pdu);
}

template <typename It> bool untouched(It begin, It end)
{
    return std::all_of(begin, end, [](std::uint8_t b) { return b == Untouched; });
}

// One read of n bytes through acceptAnswer into a PDU buffer of exactly 252 bytes.
void receive(const std::uint8_t *bytes, std::int64_t n, std::uint8_t address)
{
    std::vector<std::uint8_t> pdu(rtu::MaxPduLength, Untouched);
    const int length = checkAnswer(bytes, n, address, pdu.data());
    if (length == 0) {
        expect(!frameAcceptable(bytes, n, address), "a read that is one frame is accepted");
        expect(untouched(pdu.begin(), pdu.end()),
               "a refused frame leaves the PDU buffer untouched");
        return;
    }
    // Wherever in the read the answer lay (stray bytes may come before or after it), it is a
    // frame from the address whose CRC holds, and its PDU is copied as read.
    bool found = false;
    for (std::int64_t at = 0; !found && at + length + 3 <= n; ++at)
        found = frameAt(bytes, n, std::size_t(at), std::size_t(length) + 3, address) &&
                std::equal(pdu.begin(), pdu.begin() + length, bytes + at + 1);
    expect(found, "an accepted answer is a frame of the read whose CRC holds");
    expect(untouched(pdu.begin() + length, pdu.end()), "nothing is written beyond the PDU");
    judge(pdu.data(), std::size_t(length));
}

// The frame that buildFrame makes of this PDU is what the line carries, and what the
// receive path accepts unchanged; a single flipped bit is refused.
void roundTrip(std::uint8_t address, const std::uint8_t *pdu, std::size_t length,
               std::size_t flipBit)
{
    rtu::FrameBuffer frame;
    frame.fill(Untouched);
    const std::size_t size = rtu::buildFrame(address, pdu, length, frame);
    if (length > rtu::MaxPduLength) {
        expect(size == 0, "a PDU over 252 bytes is not framed");
        expect(untouched(frame.begin(), frame.end()),
               "nothing is written for a PDU over 252 bytes");
        return;
    }
    expect(size == length + 3, "frame length is PDU length + 3");
    expect(frame[0] == address, "frame starts with the address");
    expect(std::equal(pdu, pdu + length, frame.begin() + 1), "frame carries the PDU");
    const quint16 crc = crcOf(frame.data(), length + 1);
    expect(frame[length + 1] == (crc & 0xFF) && frame[length + 2] == (crc >> 8),
           "frame ends with the CRC, low byte first");

    const auto line = exactCopy(frame.data(), size);
    std::vector<std::uint8_t> back(rtu::MaxPduLength, Untouched);
    const int received = checkAnswer(line.get(), qint64(size), address, back.data());
    if (size < 5) {
        expect(received == 0, "a frame shorter than 5 bytes is refused");
        return;
    }
    // A shorter frame whose CRC holds by chance at the length its function announces is
    // taken instead; receive() holds it to the CRC.
    expect(received > 0, "a built frame is accepted");
    receive(line.get(), qint64(size), address);
    // Only a frame of that address inside it, its CRC holding, could be taken there.
    expect(checkAnswer(line.get(), qint64(size), quint8(address + 1), back.data()) != int(length),
           "a built frame is never taken whole at another address");
    receive(line.get(), qint64(size), quint8(address + 1));

    const std::size_t bit = flipBit % (size * 8);
    line[bit / 8] ^= std::uint8_t(1u << (bit % 8));
    expect(checkAnswer(line.get(), qint64(size), address, back.data()) != int(length),
           "a frame with one bit flipped is never taken whole");
    receive(line.get(), qint64(size), address);
}

// Whether to wait for more, and the adapter's echo, over the same read: the frame sent is the
// read's first sentLength bytes or other bytes, in a buffer of its own so that a read past
// either end shows.
void waitAndEcho(const std::uint8_t *bytes, std::size_t n, std::uint8_t address,
                 std::size_t sentLength, bool sentIsPrefix)
{
    sentLength = std::min(sentLength, rtu::MaxPduLength + 3);
    std::unique_ptr<std::uint8_t[]> sent(new std::uint8_t[sentLength ? sentLength : 1]);
    for (std::size_t i = 0; i < sentLength; ++i)
        sent[i] = sentIsPrefix && i < n ? bytes[i] : std::uint8_t(0x5A + i);
    rtu::AnswerContext context;
    context.address = address;
    context.sent = sent.get();
    context.sentLength = sentLength;
    context.expectedLength = n % 2 == 0 ? 0 : 17;
    context.completeOtherAddress = (n & 2) != 0;
    const rtu::Assessment waiting = rtu::assessAnswer(bytes, n, context, rtu::Input::MayGrow);
    const bool unfinished = waiting.verdict == rtu::Verdict::Unfinished;
    const rtu::Assessment ended = rtu::assessAnswer(bytes, n, context, rtu::Input::Ended);
    const std::size_t echo = ended.echo;
    expect(echo == 0 || (echo == sentLength && ended.at >= echo &&
                         std::any_of(bytes, bytes + ended.at - echo + 1,
                                     [&](const std::uint8_t &b) {
                                         return std::equal(&b, &b + echo, sent.get());
                                     })),
           "an echo is a whole copy of the frame sent, ahead of the answer");
    expect(ended.verdict != rtu::Verdict::Unfinished, "at the deadline every read is judged");
    expect(ended.at + ended.length <= n && waiting.at + waiting.length <= n,
           "a verdict covers no byte past the read");
    if (ended.isFrame()) {
        const std::uint8_t *frame = bytes + ended.at;
        const std::size_t length = ended.length;
        const quint16 crc = length >= 3 ? crcOf(frame, length - 2) : 0;
        expect(length >= 5 && length < 256 && frame[length - 2] == (crc & 0xFF) &&
                   frame[length - 1] == (crc >> 8),
               "a frame is 5 to 255 bytes whose CRC holds");
        expect((frame[0] == address) == (ended.verdict != rtu::Verdict::OtherAddress),
               "a frame from another address is named so");
        expect(ended.verdict != rtu::Verdict::Whole || context.expectedLength == 0 ||
                   length == context.expectedLength,
               "a whole answer has the length asked for");
    }
    if (!unfinished)
        expect(waiting.verdict == ended.verdict || waiting.isFrame(),
               "what is judged before the deadline is judged alike at it");
    if (n >= 256)
        expect(!unfinished, "a full read is judged at once");
    const bool echoPrefix =
        sentLength > 0 && std::equal(bytes, bytes + std::min(n, sentLength), sent.get());
    // Unless an answer to the request may be on its way behind them: the address further on,
    // with the request's function code next (or no byte yet after it).
    bool answerMayFollow = false;
    for (std::size_t k = 1; k < n && !answerMayFollow; ++k)
        answerMayFollow = bytes[k] == address &&
                          (k + 1 == n || sentLength < 2 || (bytes[k + 1] & 0x7F) == sent[1]);
    if (n > 0 && !echoPrefix && rtu::isDeviceAddress(bytes[0]) && bytes[0] != address &&
        !context.completeOtherAddress && !answerMayFollow)
        expect(!unfinished, "bytes from another address are judged at once");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t selector = data[0];
    const std::uint8_t *bytes = data + 1;
    const std::size_t n = size - 1;
    const std::uint8_t frameAddress = n > 0 ? bytes[0] : 1;
    const auto address = std::uint8_t(frameAddress ^ selector);

    // The read as it came, and a failed read (negative count) over the same bytes.
    receive(bytes, std::int64_t(n), address);
    std::vector<std::uint8_t> unused(rtu::MaxPduLength);
    expect(checkAnswer(bytes, -1, address, unused.data()) == 0, "a failed read is refused");

    // The judge path on its own, whatever the CRC says: the bytes between address and CRC,
    // or all of them for a read too short to have both.
    if (n >= 3)
        judge(bytes + 1, n - 3);
    else
        judge(bytes, n);
    expect(!answerAccepted(AnswerKind::SettingsWrite, nullptr, 0), "no PDU is no answer");

    waitAndEcho(bytes, n, address, selector & 0x1F, selector & 0x20);

    // The bytes after the address as a PDU to send, and a bit position to damage.
    const std::size_t flipBit = (std::size_t(selector) << 8) | frameAddress;
    roundTrip(address, n > 0 ? bytes + 1 : bytes, n > 0 ? n - 1 : 0, flipBit);
    return 0;
}
