/*
 * Reads the CSV of a watch or monitor run back into a ReportData. The header line picks a layout,
 * which says where each known column sits; each later line is split at its commas into views of
 * one shared buffer, turned into an Observation and added, or skipped with a reason. The file is
 * hashed line by line on the way, so one pass gives both the data and the checksum. Failures leave
 * the result without data and with an error; when both are set, the error is only a warning about
 * the first bad row.
 */
#include "report_csv.h"

#include "observation_csv.h"
#include "text.h"

#include <QCryptographicHash>
#include <QFile>

#include <charconv>

namespace cli {

namespace {

// A view into the line buffer, not a copy: it holds only until the next line is read or the buffer
// grows. Whatever must outlast the row goes through toString() or is parsed. A default Field, with
// a null text and length 0, stands for a column the layout lacks.
struct Field
{
    const char *text = nullptr;
    std::size_t length = 0;
    bool empty() const { return length == 0; }
    QString toString() const { return QString::fromUtf8(text, int(length)); }
};

// The whole field must be the number: "12x", " 12", "+12" and an empty field all give nothing, as
// does a value outside the type's range. from_chars ignores the locale, so a decimal point is
// always a point.
template <typename Number> std::optional<Number> number(const Field &f)
{
    Number value{};
    const auto [end, error] = std::from_chars(f.text, f.text + f.length, value);
    if (error != std::errc() || end != f.text + f.length)
        return std::nullopt;
    return value;
}

// Reads two characters without a length check; the caller must know they exist.
std::optional<int> twoDigits(const char *p)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return std::nullopt;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so the leap day falls at the end of a year and January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, where plain division would round towards zero. January
    // of year 0 becomes year -1, which gives era -1 and year 399 within it.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = unsigned(y - era * 400);
    // Days since 1 March. The -3 wraps in unsigned arithmetic and the sum comes out as m - 3:
    // April gives month 1, and (153 + 2) / 5 = 31, the length of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself the era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + qint64(doe) - 719468;
}

// The values index Layout::at, and the lists in layoutOf() are written in this order. A column
// added here must be added to each of those lists at the same place.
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

// The header must match one of the known ones exactly, apart from the optional line column at its
// end. Nothing is returned for any other header.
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
    // The line column is always last, so its index is the old field count, which then grows by
    // one: for the plain watch layout Line is at 6 and a row has 7 fields.
    if (withLine)
        l.at[Line] = l.fields++;
    return l;
}

// An unknown text is not an error; it becomes Other and the row is kept.
ObservedRequest requestOf(const QString &text)
{
    for (const ObservedRequest r : {ObservedRequest::Coordinates, ObservedRequest::ReferenceMark,
                                    ObservedRequest::ReferenceSearch, ObservedRequest::Settings}) {
        if (text == requestText(r))
            return r;
    }
    return ObservedRequest::Other;
}

// One row into o; the reason when it cannot be read.
QString readRow(const Layout &l, const Field *fields, int count, int lineAddress, Observation &o,
                QString *lineText)
{
    // Comes first because the lookups below index the fields by the layout: with the right count,
    // each index it holds has been filled for this row.
    if (count != l.fields)
        return Text::tr("%1 fields where the header has %2").arg(count).arg(l.fields);
    // A column the layout lacks reads as an empty field, so the checks for empty below cover both
    // cases.
    const auto at = [&](Column c) { return l.at[c] < 0 ? Field{} : fields[l.at[c]]; };
    const auto time = parseIsoTime(at(Time).text, at(Time).length);
    if (!time)
        return Text::tr("the time '%1' is not an ISO 8601 UTC time").arg(at(Time).toString());
    o.wallMs = *time;
    o.address = lineAddress;
    // Without an address column the row keeps lineAddress, which the caller carries from row to
    // row.
    if (l.at[Address] >= 0) {
        const auto address = number<int>(at(Address));
        if (!address || *address < 0 || *address > 255)
            return Text::tr("the address '%1' is not 0 to 255").arg(at(Address).toString());
        o.address = *address;
    }
    if (l.at[Function] >= 0) {
        const auto function = at(Function).toString().toInt(nullptr, 16);
        o.function = function;
        o.request = requestOf(at(Request).toString());
    }
    // The three coordinates come together or not at all: once one is filled, an empty or
    // unreadable neighbour rejects the row.
    const Field a = at(Absolute), r = at(Relative), m = at(Ref);
    if (!a.empty() || !r.empty() || !m.empty()) {
        const auto absolute = number<qint32>(a), relative = number<qint32>(r),
                   mark = number<qint32>(m);
        if (!absolute || !relative || !mark)
            return Text::tr("the coordinates '%1,%2,%3' are not whole numbers")
                .arg(a.toString(), r.toString(), m.toString());
        o.coordinates = std::array<qint32, 3>{*absolute, *relative, *mark};
        // Layouts without a function column do not say what was asked, so the request is inferred
        // from the fields that are filled.
        if (l.at[Function] < 0)
            o.request = ObservedRequest::Coordinates;
    }
    const Field captured = at(Captured);
    if (!captured.empty()) {
        const QString c = captured.toString();
        if (c != QLatin1String("yes") && c != QLatin1String("no"))
            return Text::tr("the captured field '%1' is neither yes nor no").arg(c);
        o.captured = c == QLatin1String("yes");
        // Runs after the coordinates' inference and overrides it: a row with a captured value
        // counts as a reference mark request even if it also has coordinates.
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
    // parseStatus() has one output for the number after a status. For this status it is the
    // address that answered, so it is moved there and the exception code cleared.
    if (o.status == ObservedStatus::OtherAddress)
        o.answerAddress = o.exceptionCode, o.exceptionCode = 0;
    if (l.at[Turnaround] >= 0 && !at(Turnaround).empty()) {
        const auto turnaround = number<double>(at(Turnaround));
        if (!turnaround || *turnaround < 0)
            return Text::tr("the turnaround '%1' is not a number of milliseconds")
                .arg(at(Turnaround).toString());
        o.turnaroundMs = *turnaround;
    }
    // Reached only once the rest of the row has passed, so a rejected row never changes the line's
    // settings.
    if (l.at[Line] >= 0 && !at(Line).empty())
        *lineText = at(Line).toString();
    return {};
}

} // namespace

std::optional<qint64> parseIsoTime(const char *p, std::size_t length)
{
    // 2026-03-01T12:00:00.125Z
    if (length != 24 || p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' ||
        p[16] != ':' || p[19] != '.' || p[23] != 'Z')
        return std::nullopt;
    // The year is read as two pairs, 20 and 26 for 2026. The milliseconds are a pair and a single
    // digit: .125 is 12 here and 5 from p[22], joined below as 12 * 10 + 5.
    const auto c = twoDigits(p), y = twoDigits(p + 2), mo = twoDigits(p + 5), d = twoDigits(p + 8),
               h = twoDigits(p + 11), mi = twoDigits(p + 14), s = twoDigits(p + 17),
               ms = twoDigits(p + 20);
    if (!c || !y || !mo || !d || !h || !mi || !s || !ms || p[22] < '0' || p[22] > '9')
        return std::nullopt;
    // Second 60 is let through for a leap second; the sum below carries it over, so 23:59:60
    // equals 00:00:00 of the next day.
    if (*mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    const qint64 days = daysFromCivil(*c * 100 + *y, unsigned(*mo), unsigned(*d));
    return ((days * 24 + *h) * 60 + *mi) * 60000 + qint64(*s) * 1000 + *ms * 10 + (p[22] - '0');
}

std::optional<ObservedStatus> parseStatus(const QString &text, int *code)
{
    *code = 0;
    for (int s = 0; s < ObservedStatusCount; ++s) {
        // An exception is never written without its code.
        const auto status = ObservedStatus(s);
        if (status != ObservedStatus::Exception && text == QLatin1String(statusNameSource(status)))
            return status;
    }
    // These two may carry a number after the name and a space. The code is stored only as a
    // by-product: text that is no number fails the conversion and the status is refused.
    for (const ObservedStatus status : {ObservedStatus::Exception, ObservedStatus::OtherAddress}) {
        const QString prefix = QLatin1String(statusNameSource(status)) + QLatin1Char(' ');
        if (text.startsWith(prefix)) {
            bool ok = false;
            *code = text.mid(prefix.size()).toInt(&ok);
            if (ok)
                return status;
        }
    }
    return std::nullopt;
}

ReportInput readReportCsv(const QString &path)
{
    ReportInput input;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        input.error = Text::tr("cannot read %1: %2").arg(path, file.errorString());
        return input;
    }
    QCryptographicHash sha(QCryptographicHash::Sha256);
    // One buffer for every line, grown for a longer one: no allocation a row.
    QByteArray buffer(1 << 12, Qt::Uninitialized);
    qint64 lineNumber = 0;
    std::optional<Layout> layout;
    std::optional<ReportData> data;
    qint64 good = 0;
    int lineAddress = 1;
    QString firstProblem;
    std::array<Field, 16> fields;
    for (;;) {
        // readLine() takes at most one byte less than the size given, as it ends the text with a
        // zero byte. A longer line comes back without its newline, and the loop below fetches the
        // rest.
        qint64 size = file.readLine(buffer.data(), buffer.size());
        if (size <= 0)
            break;
        while (buffer.at(int(size) - 1) != '\n' && !file.atEnd()) {
            buffer.resize(buffer.size() * 2);
            // Continues at data() + size, over that zero byte, so the pieces join without a gap.
            // data() is asked for again because resize() may have moved the buffer.
            const qint64 more = file.readLine(buffer.data() + size, buffer.size() - size);
            if (more <= 0)
                break;
            size += more;
        }
        // Hashes the bytes as they are in the file, line ends and header included, before anything
        // is stripped or rejected.
        sha.addData(buffer.constData(), int(size));
        ++lineNumber;
        // Only the file's last line can lack its newline. One "\r" before the newline is dropped
        // too: "ok\r\n" has size 4 and end 2.
        const bool whole = buffer.at(int(size) - 1) == '\n';
        const int end =
            int(size) - (whole ? 1 : 0) - (size > 1 && whole && buffer.at(int(size) - 2) == '\r');
        if (!layout) {
            layout = layoutOf(QString::fromUtf8(buffer.constData(), end));
            if (!layout) {
                input.error = Text::tr("%1:1: not a CSV of zemra-cli watch or monitor (its "
                                       "header is '%2')")
                                  .arg(path, QString::fromUtf8(buffer.constData(), end).left(80));
                return input;
            }
            data.emplace(layout->kind);
            continue;
        }
        ++input.rows;
        int count = 0;
        const char *text = buffer.constData();
        int start = 0;
        // Runs one step past the last character so that the final field is closed as well; an
        // empty line thus gives one empty field. Each comma separates, as quotes have no meaning
        // here.
        for (int i = 0; i <= end; ++i) {
            if (i == end || text[i] == ',') {
                // Fields beyond the array are counted but not stored. The widest layout has 12, so
                // such a row fails the count check in readRow() before a field is used.
                if (count < int(fields.size()))
                    fields[std::size_t(count)] = {text + start, std::size_t(i - start)};
                ++count;
                start = i + 1;
            }
        }
        Observation o;
        QString lineText;
        QString why = readRow(*layout, fields.data(), count, lineAddress, o, &lineText);
        if (why.isEmpty() && !whole && count != layout->fields)
            why = Text::tr("the line is cut off");
        if (!why.isEmpty()) {
            // A last row without its newline and with the wrong number of fields was probably
            // still being written, so this reason replaces the bare count. A last row with all its
            // fields is kept even without a newline.
            if (!whole && count != layout->fields)
                why = Text::tr("the line is cut off");
            if (firstProblem.isEmpty())
                firstProblem = Text::tr("%1:%2: %3").arg(path, QString::number(lineNumber), why);
            data->skip(lineNumber, why);
            continue;
        }
        if (!lineText.isEmpty()) {
            // setLine() must come before lineValue(), which looks the address up in what it
            // stored.
            data->setLine(lineText);
            bool ok = false;
            const int address = data->lineValue(QStringLiteral("address")).toInt(&ok);
            // Only a layout without an address column takes the address from the line's settings.
            // readRow() has already given this row the earlier address, so it is corrected here as
            // well as for the rows to follow.
            if (ok && layout->at[Address] < 0) {
                lineAddress = address;
                o.address = address;
            }
        }
        data->add(o);
        ++good;
    }
    input.sha256 = QString::fromLatin1(sha.result().toHex());
    if (lineNumber == 0) {
        input.error = Text::tr("%1 is empty: no header, no rows").arg(path);
        return input;
    }
    // A read error ends the loop just as the end of the file does; only error() tells them apart.
    // The rows read until then are not handed out as a report.
    if (file.error() != QFileDevice::NoError) {
        input.error = Text::tr("cannot read %1: %2").arg(path, file.errorString());
        return input;
    }
    // A report of a file mostly unreadable would mislead more than it tells.
    if (data->skipped() > 0 && good < data->skipped() * 4) {
        // At least four good rows are needed for each bad one. Of 10 rows, 2 bad ones pass, since
        // 8 is not below 8, while 3 do not, since 7 is below 12.
        input.error = Text::tr("%1 of %2 rows cannot be read; the first: %3")
                          .arg(data->skipped())
                          .arg(input.rows)
                          .arg(firstProblem);
        return input;
    }
    if (!firstProblem.isEmpty())
        input.error = firstProblem; // a warning: the report is still made
    // A layout was found by now, so the data exists, though it may hold no observation when the
    // file has only a header.
    input.data = std::move(data);
    return input;
}

} // namespace cli
