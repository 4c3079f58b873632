#pragma once

// The CSV of watch and monitor as a sink: rows written on the sink's own thread, every write
// checked, and only whole rows in the file (a row cut off part way is taken back out). A disk
// without room is a gap: the rows meanwhile are counted as lost, the file is tried again every
// few seconds, and rows go on when room returns. Any other failure is said once and ends the
// file's rows. Every row that did not reach the file is counted.

#include "cli/observe/csv_loss.h"
#include "cli/observe/observation.h"
#include "cli/observe/observation_csv.h"
#include "cli/observe/queued_sink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>

namespace cli {

// How often a file whose disk had no room is tried again, with the row of that moment.
constexpr std::chrono::milliseconds CsvRetryEvery{3000};

class CsvSink final : public QueuedSink
{
public:
    // fd: where the rows go, closed at finish() when owned; name: the file in messages
    // ("log.csv", "stdout"); header: whether the file wants its header line first.
    // lineText, when not empty, goes into the last column, "line", of the run's first row:
    // the line's settings, for a report made later from the file.
    CsvSink(int fd, bool ownsFd, QString name, CsvLayout layout, bool header,
            QString lineText = {});
    ~CsvSink() override;

    qint64 lost() const override;
    QStringList notes() const override;

    // The rows lost, as they go: for the metrics and the report.
    std::shared_ptr<const CsvLoss> loss() const { return lossRecord; }
    // Said in the summary: what --append took off the file before the new rows.
    void setOpeningNote(const QString &note) { openingNote = note; }

private:
    void ended() override;
    void dropped() override;
    bool delivered() const override;

    QString headerLine() const; // with its line end
    void writeHeader();
    void writeRow(const Observation &observation);
    // Writes all of bytes, or (where it can) none: 0, or the error.
    int writeWhole(const QByteArray &bytes);
    void startGap(int error);
    void endGap();
    void stop(int error);

    int fd;
    bool ownsFd;
    QString name;
    CsvLayout layout;
    bool header;
    QString lineText;
    QString openingNote;
    bool lineWritten = false;
    bool headerWritten = false;
    bool regularFile = false;
    qint64 goodEnd = 0;   // the file's end after its last whole row
    bool cutRow = false;  // a row cut off part way stays in the file: nothing may follow it
    bool stopped = false; // the worker's: no more rows
    bool inGap = false;   // the worker's: the disk had no room
    std::chrono::steady_clock::time_point nextTry;
    bool failed = false;
    std::atomic<qint64> written{0};
    std::shared_ptr<CsvLoss> lossRecord = std::make_shared<CsvLoss>();
};

struct CsvOpening
{
    std::unique_ptr<CsvSink> sink;
    QString error; // why the file was not opened, for stderr, translated
};

// Opens path for the CSV. An existing file is refused unless append or replace is given.
// append continues a CSV of the same layout in its own columns (an older file has no line
// column; the header goes only into an empty file), after taking off a last row cut off
// without its line end; any other file is refused. The path is checked again at the open,
// as before the port was opened (checkOutputPaths): a monitor may open its outputs long after
// that, once --baud auto has found the line's setting.
CsvOpening openCsvFile(const QString &path, CsvLayout layout, bool append, bool replace,
                       const QString &lineText = {});
// The CSV on stdout, header first.
std::unique_ptr<CsvSink> csvToStdout(CsvLayout layout, const QString &lineText = {});

// The header with the line column: what a new file of this zemra-cli starts with.
QString csvHeaderWithLine(CsvLayout layout);

} // namespace cli
