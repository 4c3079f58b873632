#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>

// Bytes written out as numbers, as frames are documented.
inline QByteArray bytes(std::initializer_list<quint8> values)
{
    QByteArray out;
    for (const quint8 v : values)
        out.append(char(v));
    return out;
}

// CRC-16/MODBUS computed bit by bit from the polynomial, independent of the link's table:
// the tests use it to build answers that the documented examples do not cover.
inline quint16 referenceCrc16(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? quint16((crc >> 1) ^ 0xA001u) : quint16(crc >> 1);
    }
    return crc;
}

// The bytes followed by their CRC, low byte first.
inline QByteArray withReferenceCrc(QByteArray bytes)
{
    const quint16 crc = referenceCrc16(bytes);
    bytes.append(char(crc & 0xFFu));
    bytes.append(char(crc >> 8));
    return bytes;
}
