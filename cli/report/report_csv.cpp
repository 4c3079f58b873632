/*
 * Reads a CSV written by watch or monitor back into the data of a report. The first line must
 * match a known header and gives a Layout, which tells where each column sits; a RowReader then
 * takes the following lines one by one, splits them, turns them into Observations and adds them to
 * its ReportData. A row that cannot be read is skipped and counted, and finish() decides at the
 * end whether enough rows were good. An error without data means failure, an error along with data
 * is a warning.
 */
#include "cli/report/report_csv.h"

#include "cli/common/text.h"
#include "cli/observe/csv_lines.h"
#include "cli/observe/observation_csv.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cli {

namespace {

// A view into the bytes of the current line, with no copy and no ownership. The text is null for a
// column the layout lacks.
struct Field
{
    const char *text = nullptr;
    std::size_t length = 0;
    bool empty() const { return length == 0; }
    QString toString() const { return QString::fromUtf8(text, int(length)); }
};

template <typename Number> std::optional<Number> number(const Field &f)
{
    Number value{};
    const auto [end, error] = std::from_chars(f.text, f.text + f.length, value);
    // The whole field must be used up: "12x" parses as 12 but stops early, so it is refused. An
    // empty field is no number either.
    if (error != std::errc() || end != f.text + f.length)
        return std::nullopt;
    return value;
}

// "2026-03-01T12:00:00.125Z": digits and separators where they belong, nothing more.
bool isoTimeShaped(const char *p, std::size_t length)
{
    static constexpr char Shape[] = "dddd-dd-ddTdd:dd:dd.dddZ";
    // The length is settled before the loop reads the text: 24 characters, without the literal's
    // closing null.
    if (length != sizeof(Shape) - 1)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const bool digit = p[i] >= '0' && p[i] <= '9';
        if (Shape[i] == 'd' ? !digit : p[i] != Shape[i])
            return false;
    }
    return true;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// The month must already be 1 to 12, as it indexes the table; parseIsoTime tests it first in the
// same condition.
int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[std::size_t(month - 1)];
}

// "03": a function code as monitor writes it, two hex digits.
std::optional<int> hexByte(const Field &f)
{
    int value = 0;
    if (f.length != 2)
        return std::nullopt;
    const auto [end, error] = std::from_chars(f.text, f.text + 2, value, 16);
    if (error != std::errc() || end != f.text + 2)
        return std::nullopt;
    return value;
}

// The order is that of the positions in layoutOf's lists: a column added or moved here has to be
// added or moved in each of them.
enum Column
{
    Time,
    Address,
    Function,
    Request,
    Absolute,
    Relative,
    Ref,
    Captured,
    Settings,
    Status,
    Turnaround,
    Line,
    ColumnCount
};

// Where each column is in a layout's row; -1 when it has none.
struct Layout
{
    ReportKind kind;
    std::array<int, ColumnCount> at;
    int fields;
};

std::optional<Layout> layoutOf(const QString &header)
{
    // The line column came later: a CSV of an older zemra-cli has none.
    const bool withLine = header.endsWith(QLatin1String(",line"));
    const QString base = withLine ? header.chopped(5) : header;
    Layout l{};
    if (base == csvHeader(CsvLayout::Watch))
        l = {ReportKind::Watch, {0, -1, -1, -1, 1, 2, 3, 4, -1, 5, -1, -1}, 6};
    else if (base == csvHeader(CsvLayout::WatchSeveral))
        l = {ReportKind::Watch, {0, 1, -1, -1, 2, 3, 4, 5, -1, 6, -1, -1}, 7};
    else if (base == csvHeader(CsvLayout::Monitor))
        l = {ReportKind::Monitor, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}, 11};
    else
        return std::nullopt;
    if (withLine)
        l.at[Line] = l.fields++;
    return l;
}

std::optional<ObservedRequest> requestOf(const Field &field)
{
    // An empty request is a valid value, Other; none is returned for a text that is not known,
    // which makes the row unreadable.
    if (field.empty())
        return ObservedRequest::Other;
    const QString text = field.toString();
    for (const ObservedRequest r : {ObservedRequest::Coordinates, ObservedRequest::ReferenceMark,
                                    ObservedRequest::ReferenceSearch, ObservedRequest::Settings}) {
        if (text == requestText(r))
            return r;
    }
    return std::nullopt;
}

// A device's address is 1 to 247. Monitor also writes what the line carried that was no
// device's request: a broadcast to 0, and the first byte of a frame it could not pair (a bad
// CRC, an unasked answer) or of another device's answer, whatever it was.
QString addressProblem(const Observation &o, bool column)
{
    const bool anyByte = o.status == ObservedStatus::BadCrc || o.status == ObservedStatus::Unasked;
    const bool fits = o.status == ObservedStatus::Broadcast
                          ? o.address == 0
                          : (anyByte || (o.address >= 1 && o.address <= MaxDeviceAddress));
    if (column && !fits)
        return o.status == ObservedStatus::Broadcast
                   ? Text::tr("the address '%1' of a broadcast is not 0").arg(o.address)
                   : Text::tr("the address '%1' is not 1 to %2")
                         .arg(o.address)
                         .arg(MaxDeviceAddress);
    // parseStatus takes up to three digits, so a code such as 300 gets past it and is stopped
    // here.
    if (o.status == ObservedStatus::Exception && (o.exceptionCode < 1 || o.exceptionCode > 255))
        return Text::tr("the exception code %1 is not 1 to 255").arg(o.exceptionCode);
    if (o.status == ObservedStatus::OtherAddress && (o.answerAddress < 0 || o.answerAddress > 255))
        return Text::tr("the answering address %1 is not 0 to 255").arg(o.answerAddress);
    return {};
}

// One row into o; the reason when it cannot be read.
QString readRow(const Layout &l, const Field *fields, int count, int lineAddress, Observation &o,
                QString *lineText)
{
    // Must come before a field is touched: the array is reused from row to row, and entries past
    // this row's count still point into an earlier line.
    if (count != l.fields)
        return Text::tr("%1 fields where the header has %2").arg(count).arg(l.fields);
    const auto at = [&](Column c) { return l.at[c] < 0 ? Field{} : fields[l.at[c]]; };
    // A time of the right shape but with an impossible value, such as month 13, gets a different
    // message from one that is not shaped like a time.
    const auto time = parseIsoTime(at(Time).text, at(Time).length);
    if (!time)
        return isoTimeShaped(at(Time).text, at(Time).length)
                   ? Text::tr("the time '%1' is no day and time of the calendar from 1970 on")
                         .arg(at(Time).toString())
                   : Text::tr("the time '%1' is not an ISO 8601 UTC time").arg(at(Time).toString());
    o.wallMs = *time;
    o.address = lineAddress;
    if (l.at[Address] >= 0) {
        const auto address = number<int>(at(Address));
        // Only the range of a byte is checked here. Whether 0 or 250 is allowed depends on the
        // status, which is read further down, so addressProblem decides that.
        if (!address || *address < 0 || *address > 255)
            return Text::tr("the address '%1' is not 1 to %2")
                .arg(at(Address).toString(), QString::number(MaxDeviceAddress));
        o.address = *address;
    }
    if (l.at[Function] >= 0) {
        const auto function = hexByte(at(Function));
        if (!function)
            return Text::tr("the function '%1' is not two hex digits").arg(at(Function).toString());
        o.function = *function;
        const auto request = requestOf(at(Request));
        if (!request)
            return Text::tr("the request '%1' is none of ours").arg(at(Request).toString());
        o.request = *request;
    }
    const Field a = at(Absolute), r = at(Relative), m = at(Ref);
    // The three go together: if one is given the others must be numbers too, and "5,,7" makes the
    // row unreadable. All three empty means the row has no coordinates.
    if (!a.empty() || !r.empty() || !m.empty()) {
        const auto absolute = number<qint32>(a), relative = number<qint32>(r),
                   mark = number<qint32>(m);
        if (!absolute || !relative || !mark)
            return Text::tr("the coordinates '%1,%2,%3' are not whole numbers")
                .arg(a.toString(), r.toString(), m.toString());
        o.coordinates = std::array<qint32, 3>{*absolute, *relative, *mark};
        // A layout without a function column has no request column either, so the request is
        // inferred from what the row carries. The captured field is read later, so it decides when
        // both are present.
        if (l.at[Function] < 0)
            o.request = ObservedRequest::Coordinates;
    }
    const Field captured = at(Captured);
    if (!captured.empty()) {
        const QString c = captured.toString();
        if (c != QLatin1String("yes") && c != QLatin1String("no"))
            return Text::tr("the captured field '%1' is neither yes nor no").arg(c);
        o.captured = c == QLatin1String("yes");
        if (l.at[Function] < 0)
            o.request = ObservedRequest::ReferenceMark;
    }
    if (l.at[Settings] >= 0)
        o.settings = at(Settings).toString();
    // "ok" is nearly every row of a day: no string made for it.
    const Field st = at(Status);
    const auto status = st.length == 2 && st.text[0] == 'o' && st.text[1] == 'k'
                            ? std::optional<ObservedStatus>(ObservedStatus::Ok)
                            : parseStatus(st.toString(), &o.exceptionCode);
    if (!status)
        return Text::tr("the status '%1' is none of ours").arg(at(Status).toString());
    o.status = *status;
    // parseStatus hands back the number after the status through the same variable for both kinds.
    // For OtherAddress it is an address, so it is moved and the exception code cleared before
    // addressProblem looks at them.
    if (o.status == ObservedStatus::OtherAddress)
        o.answerAddress = o.exceptionCode, o.exceptionCode = 0;
    if (const QString why = addressProblem(o, l.at[Address] >= 0); !why.isEmpty())
        return why;
    // An empty turnaround is allowed and leaves the observation's value as it was.
    if (l.at[Turnaround] >= 0 && !at(Turnaround).empty()) {
        // from_chars takes "nan", "inf" and "1e308" as numbers: none is a turnaround.
        const auto turnaround = number<double>(at(Turnaround));
        if (!turnaround || !std::isfinite(*turnaround) || *turnaround < 0 ||
            *turnaround > MaxTurnaroundMs)
            return Text::tr("the turnaround '%1' is not 0 to %2 milliseconds")
                .arg(at(Turnaround).toString(), QString::number(MaxTurnaroundMs));
        o.turnaroundMs = *turnaround;
    }
    if (l.at[Line] >= 0 && !at(Line).empty())
        *lineText = at(Line).toString();
    return {};
}

// The first line: the layout its header names, or none and why.
std::optional<Layout> headerLayout(const QString &path, const CsvLines::Line &line, QString *error)
{
    const QString header =
        line.tooLong ? QString() : QString::fromUtf8(line.text, int(line.length));
    const std::optional<Layout> layout = layoutOf(header);
    if (!layout)
        *error = line.tooLong ? Text::tr("%1:1: not a CSV of zemra-cli watch or monitor (its first "
                                         "line is longer than %2 bytes)")
                                    .arg(path, QString::number(MaxCsvLineBytes))
                              : Text::tr("%1:1: not a CSV of zemra-cli watch or monitor (its "
                                         "header is '%2')")
                                    .arg(path, header.left(80));
    return layout;
}

// The fields between a row's commas, as many as the array holds; the count of all of them.
template <std::size_t Size>
int splitFields(const CsvLines::Line &line, std::array<Field, Size> &fields)
{
    int count = 0;
    const char *text = line.text;
    const int end = int(line.length); // at most MaxCsvLineBytes
    int start = 0;
    for (int i = 0; i <= end; ++i) {
        // The end of the line closes the last field like a comma would, which is why the loop runs
        // up to and including end.
        if (i == end || text[i] == ',') {
            if (count < int(fields.size()))
                fields[std::size_t(count)] = {text + start, std::size_t(i - start)};
            ++count;
            start = i + 1;
        }
    }
    return count;
}

// The rows after the header, one at a time, into the report's data; a row that cannot be
// read is skipped with its reason.
class RowReader
{
public:
    RowReader(const QString &csvPath, const Layout &rowLayout)
        : path(csvPath), layout(rowLayout), data(rowLayout.kind)
    {
    }

    void take(const CsvLines::Line &line, qint64 lineNumber)
    {
        if (line.tooLong) {
            skip(lineNumber, Text::tr("the line is longer than %1 bytes").arg(MaxCsvLineBytes));
            return;
        }
        const int count = splitFields(line, fields);
        Observation o;
        QString lineText;
        QString why = readRow(layout, fields.data(), count, lineAddress, o, &lineText);
        // For an incomplete line with the wrong number of fields, the cut is the better reason
        // than the count. One that still has the right number is judged by its fields alone.
        if (!line.whole && count != layout.fields)
            why = Text::tr("the line is cut off");
        if (!why.isEmpty()) {
            skip(lineNumber, why);
            return;
        }
        // Before the row is added, as startRun opens the run the row belongs to and may correct
        // its address.
        if (!lineText.isEmpty())
            startRun(lineText, o);
        data.add(o);
        ++good;
    }

    // The data into input, or why there is none; the first problem as a warning.
    void finish(ReportInput &input)
    {
        // A report of a file mostly unreadable would mislead more than it tells.
        if (data.skipped() > 0 && good < data.skipped() * 4) {
            input.error = Text::tr("%1 of %2 rows cannot be read; the first: %3")
                              .arg(QString::number(data.skipped()), QString::number(input.rows),
                                   firstProblem);
            return;
        }
        if (!firstProblem.isEmpty())
            input.error = firstProblem; // a warning: the report is still made
        // The data is moved out, so finish() is the last call on a reader.
        input.data = std::move(data);
    }

private:
    void skip(qint64 lineNumber, const QString &why)
    {
        // Only the first reason is kept for the message; data.skip() is told of every skipped row.
        if (firstProblem.isEmpty())
            firstProblem = Text::tr("%1:%2: %3").arg(path, QString::number(lineNumber), why);
        data.skip(lineNumber, why);
    }

    // A run's first row: its settings, and the address watch of one device polled.
    void startRun(const QString &lineText, Observation &o)
    {
        data.setLine(lineText);
        bool ok = false;
        const int address = data.lineValue(QStringLiteral("address")).toInt(&ok);
        // An address column has precedence over the run's settings, so this applies only to a
        // layout without one. A missing or unusable address leaves the current one in force.
        if (ok && address >= 1 && address <= MaxDeviceAddress && layout.at[Address] < 0) {
            lineAddress = address;
            // readRow has already filled this row with the address in force before the run, so the
            // row is corrected here; the rows after it get the new one through lineAddress.
            o.address = address;
        }
    }

    const QString path;
    const Layout layout;
    ReportData data;
    // More than the widest layout needs, which is monitor's 11 columns and the line column.
    std::array<Field, 16> fields;
    int lineAddress = 1;
    qint64 good = 0;
    QString firstProblem;
};

} // namespace

// The result is milliseconds since 1970-01-01 UTC. The shape is checked first, so the digits can
// be taken from fixed places without further tests. A second of 60 is refused.
std::optional<qint64> parseIsoTime(const char *p, std::size_t length)
{
    if (!isoTimeShaped(p, length))
        return std::nullopt;
    const auto digits = [p](int at) { return (p[at] - '0') * 10 + (p[at + 1] - '0'); };
    const int year = digits(0) * 100 + digits(2);
    const int mo = digits(5), d = digits(8), h = digits(11), mi = digits(14), s = digits(17);
    if (year < 1970 || mo < 1 || mo > 12 || d < 1 || d > daysInMonth(year, mo) || h > 23 ||
        mi > 59 || s > 59)
        return std::nullopt;
    const qint64 days = daysFromCivil(year, unsigned(mo), unsigned(d));
    // 2026-03-01T12:00:00.125Z is day 20513 and hour 12, that is 1772366400000, and the last three
    // digits add 12 * 10 + 5 = 125.
    return ((days * 24 + h) * 60 + mi) * 60000 + qint64(s) * 1000 + digits(20) * 10 + (p[22] - '0');
}

std::optional<ObservedStatus> parseStatus(const QString &text, int *code)
{
    *code = 0;
    // Exact names are tried first, then the two forms that carry a number after a space. The code
    // stays 0 for a status matched by its name alone.
    for (int s = 0; s < ObservedStatusCount; ++s) {
        // An exception is never written without its code.
        const auto status = ObservedStatus(s);
        if (status != ObservedStatus::Exception && text == QLatin1String(statusNameSource(status)))
            return status;
    }
    for (const ObservedStatus status : {ObservedStatus::Exception, ObservedStatus::OtherAddress}) {
        const QString prefix = QLatin1String(statusNameSource(status)) + QLatin1Char(' ');
        // The code is the byte as written: one to three digits, no sign, no space.
        const QString digits = text.mid(prefix.size());
        // At most three digits, so toInt cannot overflow; the range of a byte is left to
        // addressProblem.
        const bool plain = text.startsWith(prefix) && !digits.isEmpty() && digits.size() <= 3 &&
                           std::all_of(digits.begin(), digits.end(), [](QChar c) {
                               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                           });
        if (plain) {
            *code = digits.toInt();
            return status;
        }
    }
    return std::nullopt;
}

ReportInput readReportCsv(const QString &path)
{
    ReportInput input;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        input.error = Text::tr("cannot read %1: %2").arg(path, file.errorString());
        return input;
    }
    QCryptographicHash sha(QCryptographicHash::Sha256);
    CsvLines lines(file, sha, MaxCsvLineBytes);
    CsvLines::Line line;
    qint64 lineNumber = 0;
    // Empty until the header has been accepted, which is how the loop tells the first line from
    // the rows. The reader has const members and cannot be assigned, so it is built in place with
    // emplace().
    std::optional<RowReader> rows;
    while (lines.next(line)) {
        ++lineNumber;
        if (rows) {
            ++input.rows;
            rows->take(line, lineNumber);
            continue;
        }
        const std::optional<Layout> layout = headerLayout(path, line, &input.error);
        // headerLayout has already put the reason into input.error.
        if (!layout)
            return input;
        rows.emplace(path, *layout);
    }
    // The loop ends on a read error as well as at the end of the file. Asked before anything is
    // finished, so that a file read halfway does not pass for a whole one.
    if (lines.failed()) {
        input.error = Text::tr("cannot read %1: %2").arg(path, file.errorString());
        return input;
    }
    input.sha256 = QString::fromLatin1(sha.result().toHex());
    // With no line there is no reader, and the rows->finish() below would have nothing to work on.
    if (lineNumber == 0) {
        input.error = Text::tr("%1 is empty: no header, no rows").arg(path);
        return input;
    }
    rows->finish(input);
    return input;
}

} // namespace cli
