#pragma once

// The bytes of the line as --trace and the messages show them.

#include <QString>
#include <QtGlobal>

namespace cli {

// The bytes in hex, two digits each, separated by spaces: what --trace shows.
QString hex(const quint8 *bytes, qint64 n);

} // namespace cli
