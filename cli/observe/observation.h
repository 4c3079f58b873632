#pragma once

// What watch and monitor learn of a line, one exchange at a time: the stream that every
// output (the CSV, an MQTT broker, a Prometheus textfile, a report) consumes. The programs
// produce observations; sinks take them and never hold the poll or listen loop back.

#include "device/frames.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>
#include <utility>

namespace cli {

// What became of one request, in the words both commands share.
enum class ObservedStatus
{
    Ok,
    NoAnswer,
    BadCrc,
    Exception,
    OtherAddress,
    WrongLength, // an intact frame that is not the answer the request asks for
    Unasked,     // monitor: an answer whose request was not heard
    Broadcast,   // monitor: a request to address 0, which no device answers
};
constexpr int ObservedStatusCount = 8;

// A stable key for each status: "ok", "no_answer", "bad_crc", "exception", "other_address",
// "wrong_length", "unasked", "broadcast" (metric labels, report tables).
const char *statusKey(ObservedStatus status);
// Its name as the source writes it, one word or a few: "ok", "no answer", "bad CRC",
// "exception", "other address", "wrong length", "unasked answer", "broadcast". The CSV and
// stdout keep it in English; messages translate it in the context zemra_cli.
const char *statusNameSource(ObservedStatus status);
// The status as the CSV and the monitor's lines write it, in English: its name, an
// exception's code after it, and who answered instead when answerAddress is given
// ("exception 2", "other address 7").
QString statusText(ObservedStatus status, int exceptionCode,
                   std::optional<int> answerAddress = std::nullopt);
// Whether the device answered the request as asked (an exception is an answer, but no value).
constexpr bool isGoodAnswer(ObservedStatus status)
{
    return status == ObservedStatus::Ok;
}
// Whether the status is a failed read of the device: no value came although one was asked.
constexpr bool isFailedRead(ObservedStatus status)
{
    return status != ObservedStatus::Ok && status != ObservedStatus::Unasked &&
           status != ObservedStatus::Broadcast;
}

// The device's meaning of the request.
enum class ObservedRequest
{
    Coordinates,
    ReferenceMark,   // the reference-mark state read
    ReferenceSearch, // the capture of the reference mark armed (ЗЕМРА-А)
    Settings,        // the settings write
    Other,           // any other frame
};

// The poll's requests of device/frames.h as observations name them: the one table both ways,
// watch naming what it sent and monitor reading what it heard.
constexpr std::array<std::pair<PollRequest, ObservedRequest>, 3> PollRequestMeanings{{
    {ReadCoordinates, ObservedRequest::Coordinates},
    {ReadRefMarkState, ObservedRequest::ReferenceMark},
    {StartRefSearch, ObservedRequest::ReferenceSearch},
}};
constexpr ObservedRequest observedRequest(PollRequest request)
{
    for (const auto &[poll, meaning] : PollRequestMeanings)
        if (poll == request)
            return meaning;
    return ObservedRequest::Other;
}
// NoRequest for the settings write and any other frame.
constexpr PollRequest pollRequestOf(ObservedRequest request)
{
    for (const auto &[poll, meaning] : PollRequestMeanings)
        if (meaning == request)
            return poll;
    return NoRequest;
}
// The request's name, as the CSV and the monitor's lines write it: "coordinates",
// "reference mark", "reference search", "settings"; "" for any other frame.
QString requestText(ObservedRequest request);

struct Observation
{
    // When the exchange's request went out (watch) or was heard (monitor): milliseconds
    // since the epoch, UTC.
    qint64 wallMs = 0;
    QString bus; // the port's name without /dev/, e.g. "ttyUSB0"
    int address = 0;
    int model = 0; // ModelA or ModelB of device/frames.h
    int function = 0;
    ObservedRequest request = ObservedRequest::Other;
    ObservedStatus status = ObservedStatus::NoAnswer;
    int exceptionCode = 0;                            // Exception: the device's code
    int answerAddress = 0;                            // OtherAddress: who answered
    std::optional<std::array<qint32, 3>> coordinates; // absolute, relative, last reference mark
    std::optional<bool> captured;                     // the reference mark's state
    QString settings; // Settings: "address=N baud=B" (" bits=K" for ЗЕМРА-Б)
    std::optional<double> turnaroundMs; // request's end to answer's start
    bool turnaroundHidden = false;      // monitor: the adapter's latency hid the gap
};

// A consumer of observations. take() runs on the poll or listen loop's thread and returns
// at once: a sink that writes or sends does it on its own thread, from a queue or from the
// latest state.
class ObservationSink
{
public:
    virtual ~ObservationSink() = default;

    virtual void take(const Observation &observation) = 0;
    // The run ends: what is queued is written, the sink's thread ends. Returns false when
    // anything could not be delivered.
    virtual bool finish() = 0;

    // Observations that could not be written (0 for a sink that keeps only the latest state).
    virtual qint64 lost() const = 0;
    // The first failure, for the summary ("log.csv: No space left on device"); empty if none.
    virtual QString failure() const = 0;
    // What else the summary says of the sink (a CSV's gaps), once it has finished.
    virtual QStringList notes() const { return {}; }
};

// The bus as observations name it: the port without "/dev/" ("ttyUSB0").
QString busName(const QString &port);

} // namespace cli
