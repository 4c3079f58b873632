/*
 * Tells a frame's whole length from its first bytes: frameLength settles exception answers and
 * unlisted functions itself and hands the rest to lengthBy, which adds the count in the frame to
 * the row's base.
 */
#include "link/rtu_length.h"

#include "link/modbus_functions.h"
#include "link/rtu_limits.h"

namespace rtu {

namespace {

constexpr qint64 ExceptionLength = qint64(MinAnswerLength);

// The frame's length by the function table's rule: fixed, or counted once the count has come.
qint64 lengthBy(const FrameLength &length, const quint8 *bytes, qint64 n)
{
    if (length.countAt < 0)
        return length.base;
    if (n < qint64(length.countAt) + length.countWidth)
        return 0;
    qint64 count = 0;
    for (int i = 0; i < length.countWidth; ++i)
        count = count * 256 + bytes[length.countAt + i];
    // A read holding answer whose count byte is 4 gives 5 + 4 = 9; UnknownLength has already left
    // above with its -1.
    return length.base + count;
}

} // namespace

qint64 frameLength(const quint8 *bytes, qint64 n, FrameRole role)
{
    if (n < 2)
        return 0;
    const quint8 function = bytes[1];
    if (role == FrameRole::Answer && (function & ExceptionFlag) != 0)
        return ExceptionLength;
    const FunctionRow *row = functionRow(function);
    if (row == nullptr)
        return -1;
    return lengthBy(role == FrameRole::Request ? row->requestLength : row->answerLength, bytes, n);
}

} // namespace rtu
