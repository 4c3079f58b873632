#pragma once

// The named values of one overheard exchange under its device's profile: what a read's
// answer brought back and what a write the device confirmed put, in the words of the
// monitor's lines. Pure: the exchange's PDUs in, the values and their text out.

#include "cli/profiles/decode.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace cli {

// What an exchange amounts to as reads of the device's tables: the registers or bits of a
// read's answer (1 to 4, and 23's read), the values of a write the device confirmed (5, 6,
// 15, 16, and 23's write). None for any other function, an exception, a fault in either PDU,
// or a request with no answer.
std::vector<ProfileRead> profileReadsOf(const QByteArray &requestPdu, const QByteArray &answerPdu);

// "name=value unit" (no unit: "name=value"); a value the read covers only in part,
// "name=partial". The same in every locale.
QString valueText(const DecodedValue &value);

// Every named value the exchange carries, as valueText, in the order of its reads.
QStringList exchangeValues(const Profile &profile, const QByteArray &requestPdu,
                           const QByteArray &answerPdu);

} // namespace cli
