/*
 * Turns statuses, requests and port names into the text that the outputs write. The enum lookups
 * index a table by the enumerator's value, so a new enumerator needs its entry at the same
 * position, and a value past the table gives an empty string. statusText() starts from
 * statusNameSource() and adds a number for two of the statuses.
 */
#include "cli/observe/observation.h"

#include <QCoreApplication>

#include <iterator>

namespace cli {

const char *statusKey(ObservedStatus status)
{
    // In the order of ObservedStatus: metric labels and report tables read these, so they
    // never change.
    static constexpr const char *Keys[ObservedStatusCount] = {
        "ok",           "no_answer", "bad_crc",   "exception", "other_address",
        "wrong_length", "unasked",   "broadcast",
    };
    // A negative value becomes a huge index here, so the one comparison below covers both ends.
    const auto index = std::size_t(status);
    return index < std::size(Keys) ? Keys[index] : "";
}

const char *statusNameSource(ObservedStatus status)
{
    // In the order of ObservedStatus.
    static constexpr const char *Names[ObservedStatusCount] = {
        QT_TRANSLATE_NOOP("zemra_cli", "ok"),
        QT_TRANSLATE_NOOP("zemra_cli", "no answer"),
        QT_TRANSLATE_NOOP("zemra_cli", "bad CRC"),
        QT_TRANSLATE_NOOP("zemra_cli", "exception"),
        QT_TRANSLATE_NOOP("zemra_cli", "other address"),
        QT_TRANSLATE_NOOP("zemra_cli", "wrong length"),
        QT_TRANSLATE_NOOP("zemra_cli", "unasked answer"),
        QT_TRANSLATE_NOOP("zemra_cli", "broadcast"),
    };
    const auto index = std::size_t(status);
    return index < std::size(Names) ? Names[index] : "";
}

QString requestText(ObservedRequest request)
{
    // In the order of ObservedRequest: the CSV holds these, and a report reads them back.
    static constexpr const char *Names[] = {
        "coordinates", "reference mark", "reference search", "settings", "",
    };
    // Other must stay the last enumerator: its value 4, plus 1, has to match the five entries.
    static_assert(std::size(Names) == std::size_t(ObservedRequest::Other) + 1);
    const auto index = std::size_t(request);
    return index < std::size(Names) ? QString(QLatin1String(Names[index])) : QString();
}

// OtherAddress without an answerAddress gives the bare name.
QString statusText(ObservedStatus status, int exceptionCode, std::optional<int> answerAddress)
{
    QString text = QLatin1String(statusNameSource(status));
    if (status == ObservedStatus::Exception)
        text += QStringLiteral(" %1").arg(exceptionCode);
    else if (status == ObservedStatus::OtherAddress && answerAddress)
        text += QStringLiteral(" %1").arg(*answerAddress);
    return text;
}

QString busName(const QString &port)
{
    // Cuts the five characters of "/dev/"; a name such as "COM3" comes back unchanged.
    return port.startsWith(QLatin1String("/dev/")) ? port.mid(5) : port;
}

} // namespace cli
