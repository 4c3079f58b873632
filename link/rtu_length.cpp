#include "link/rtu_length.h"

#include "link/rtu_limits.h"

#include <algorithm>
#include <iterator>

namespace rtu {

namespace {

// A length in one direction: fixed, counted (the base plus the byte at countAt), or not
// known.
struct Length
{
    qint64 base = -1;
    int countAt = -1;
};

constexpr Length fixed(qint64 length)
{
    return {length, -1};
}
constexpr Length counted(qint64 base, int countAt)
{
    return {base, countAt};
}
constexpr Length Unknown{};

struct Rule
{
    quint8 function;
    Length request;
    Length answer;
};

// The reads: address, function, first, quantity, CRC; answered with a byte count and the
// bytes it counts. The writes of one value echo the request; the writes of several answer
// with first and quantity.
constexpr Rule Rules[] = {
    {0x01, fixed(8), counted(5, 2)},
    {0x02, fixed(8), counted(5, 2)},
    {0x03, fixed(8), counted(5, 2)},
    {0x04, fixed(8), counted(5, 2)},
    {0x05, fixed(8), fixed(8)},
    {0x06, fixed(8), fixed(8)},
    {0x07, fixed(4), fixed(5)}, // exception status: one status byte
    {0x08, fixed(8), fixed(8)}, // diagnostics: sub-function and data
    {0x0B, fixed(4), fixed(8)}, // event counter: status and count
    {0x0C, fixed(4), counted(5, 2)},
    {0x0F, counted(9, 6), fixed(8)},
    {0x10, counted(9, 6), fixed(8)},
    {0x11, fixed(4), counted(5, 2)}, // server id
    {0x14, Unknown, counted(5, 2)},  // file records: not taken apart here
    {0x15, Unknown, counted(5, 2)},
    {0x16, fixed(10), fixed(10)},           // mask write: reference, AND mask, OR mask
    {0x17, counted(13, 10), counted(5, 2)}, // read/write: two ranges, then the written bytes
};

constexpr qint64 ExceptionLength = qint64(MinAnswerLength);

} // namespace

qint64 frameLength(const quint8 *bytes, qint64 n, FrameRole role)
{
    if (n < 2)
        return 0;
    const quint8 function = bytes[1];
    if (role == FrameRole::Answer && (function & ExceptionFlag) != 0)
        return ExceptionLength;
    const auto rule = std::find_if(std::begin(Rules), std::end(Rules),
                                   [function](const Rule &r) { return r.function == function; });
    if (rule == std::end(Rules))
        return -1;
    const Length &length = role == FrameRole::Request ? rule->request : rule->answer;
    if (length.countAt < 0)
        return length.base;
    return n <= length.countAt ? 0 : length.base + qint64(bytes[length.countAt]);
}

} // namespace rtu
