#pragma once

// monitor: a bus that another master drives, overheard and decoded. The pieces that need no
// port: the frames of the splitter paired into exchanges and named, the counts per address,
// and the choice of the line setting that --baud auto listened at.

#include "cli/observe/observation.h"
#include "cli/profiles/profile.h"
#include "link/frame_stream.h"
#include "link/line_setting.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <array>
#include <functional>
#include <map>
#include <optional>

namespace cli {

// When a frame crossed the line, as far as the reads let it be seen: the estimated start of
// its first byte and end of its last (microseconds on the monitor's clock), and which read
// each of the two bytes came in.
struct FrameTiming
{
    qint64 startUs = 0;
    qint64 endUs = 0;
    qint64 firstRead = 0;
    qint64 lastRead = 0;
    qint64 wallMs = 0; // milliseconds since the epoch, UTC, of the first byte's read
};

// One request and what followed it.
struct Exchange
{
    qint64 wallMs = 0;
    int address = 0;
    int function = 0;
    ObservedRequest request = ObservedRequest::Other; // the device's meaning of the request
    std::optional<std::array<qint32, 3>> coordinates; // absolute, relative, ref
    std::optional<bool> captured;
    QString settings; // "address=N baud=B" (and " bits=K" for ЗЕМРА-Б)
    // Unasked: an answer whose request was not heard (listening began after it); Broadcast:
    // a request to address 0, which no device answers.
    ObservedStatus status = ObservedStatus::NoAnswer;
    int exceptionCode = 0;
    int answerAddress = 0;              // OtherAddress: who answered
    std::optional<double> turnaroundMs; // request's end to answer's start
    bool turnaroundHidden = false;      // both in one read: the adapter hid the gap
    // The PDUs heard: the request's, and the answer's when it came whole from the address
    // asked (an exception included).
    QByteArray requestPdu;
    QByteArray answerPdu;
};

// "ok", "no answer", "bad CRC", "exception N", "other address N", "unasked answer",
// "broadcast".
QString statusText(const Exchange &exchange);
// One line for the terminal (no line end).
QString exchangeLine(const Exchange &exchange);
// The same with the named values that the profile of the exchange's device finds in it: on
// the line when a few, else one a row under it, as the decoder's long lists.
QString exchangeLine(const Exchange &exchange, const Profile &profile);
// The exchange as the sinks take it; bus: the port's name without /dev/.
Observation observationOf(const Exchange &exchange, const QString &bus, int model);

// What was heard of one address.
struct AddressCounts
{
    qint64 requests = 0;
    qint64 answers = 0; // valid answers from the address asked, exceptions included
    qint64 missing = 0;
    qint64 badCrc = 0;
    qint64 exceptions = 0;
    qint64 otherAddress = 0;
    qint64 unasked = 0;
    qint64 skippedBytes = 0;
    qint64 hiddenTurnarounds = 0;
    QVector<double> turnaroundsMs;
    qint64 firstRequestUs = -1;
    qint64 lastRequestUs = -1;
};

// Pairs the splitter's events into exchanges: an answer (or a damaged frame) after a request
// completes it, the next request ends it unanswered. Noise is counted to the address of the
// request it followed, or to address 0 when none is open.
class ExchangeLog
{
public:
    using Sink = std::function<void(const Exchange &)>;

    ExchangeLog(int modelIndex, Sink onExchange) : model(modelIndex), sink(std::move(onExchange)) {}

    // How long a master waits for an answer (mbpoll's default; libmodbus waits half of it):
    // a request without one after this long has gone unanswered.
    static constexpr qint64 AnswerWaitUs = 1'000'000;

    void take(const rtu::StreamEvent &event, const FrameTiming &timing);
    // The run ends at nowUs (the monitor's clock): a request still open is reported
    // unanswered once a master's wait has passed since it ended. One that the end cut off
    // before its answer was due is left out of the exchanges and the counts.
    void finish(qint64 nowUs);

    const std::map<int, AddressCounts> &counts() const { return byAddress; }
    // When the request that still waits for its answer ended (microseconds on the monitor's
    // clock); none when no request waits.
    std::optional<qint64> awaitedSinceUs() const
    {
        return open ? std::optional<qint64>(pendingTiming.endUs) : std::nullopt;
    }

private:
    void close(Exchange &exchange, const FrameTiming *answer);
    void countRequest(int address, qint64 startUs);

    int model;
    Sink sink;
    bool open = false;
    Exchange pending;
    FrameTiming pendingTiming;
    std::map<int, AddressCounts> byAddress;
};

// The summary of one address for stderr, without the trailing line end.
QString summaryLine(int address, const AddressCounts &counts);

// What --baud auto heard at one setting of the line.
struct HeardSetting
{
    qint32 baud = 9600;
    Parity parity = Parity::None;
    serial::StopBits stopBits = serial::StopBits::Two;
    bool refused = false; // the port does not take this setting
    qint64 frames = 0;    // frames whose CRC holds
    qint64 skippedBytes = 0;
    qint64 badCrc = 0;
    // Characters the port's UART flagged with a wrong parity or stop bit while listening
    // (and dropped); -1 when the driver keeps no count.
    qint64 lineErrors = -1;
};

// Adds what one event of the splitter tells of the setting listened at. A frame counts as
// evidence when its function announces its length; one that only its CRC ends forms by
// chance in the remains of a bus heard at a wrong speed, and counts as noise.
void countHeard(HeardSetting &heard, const rtu::StreamEvent &event);

// The settings --baud auto tries, likeliest first: every speed of the device at its factory
// framing (no parity, two stop bits), slowest first, then the other framings a device can
// be given, each at every speed.
QVector<HeardSetting> autoSettings();
// Whether a setting heard frames and no sign of a wrong setting: no damaged frame, no
// character flagged, no more noise than listening from inside a frame gives.
bool heardIntact(const HeardSetting &heard);
// The setting a bus runs at, from what each heard; none when no setting heard more valid
// frames than damage.
// An intact hearing beats a damaged one. Among intact ones the most frames win, except that
// at one speed a framing without parity, the factory one first, beats the others: a port
// that does not check parity hears the bus intact at every parity.
std::optional<int> chooseSetting(const QVector<HeardSetting> &heard);
// Whether what one setting heard is clear enough to stop trying the others.
bool heardClearly(const HeardSetting &heard);
// Whether the evidence told the chosen setting's parity from the others: the port counted
// flagged characters, or another parity at that speed was heard and did not hear intact.
bool parityToldApart(const QVector<HeardSetting> &heard, int chosen);

} // namespace cli
