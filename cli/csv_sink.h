#pragma once

// The CSV of watch and monitor as a sink: rows written on the sink's own thread, every write
// checked. A sink that cannot write says so once on stderr, stops, and counts every row that
// did not reach the file; a row cut off by a full disk is taken back out of the file.

#include "observation.h"
#include "observation_csv.h"
#include "queued_worker.h"
#include "sink_failure.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace cli {

class CsvSink final : public ObservationSink
{
public:
    // fd: where the rows go, closed at finish() when owned; name: the file in messages
    // ("log.csv", "stdout"); header: whether the file wants its header line first.
    // lineText, when not empty, goes into the last column, "line", of the run's first row:
    // the line's settings, for a report made later from the file.
    CsvSink(int fd, bool ownsFd, QString name, CsvLayout layout, bool header,
            QString lineText = {});
    ~CsvSink() override;

    void take(const Observation &observation) override;
    bool finish() override;
    qint64 lost() const override;
    QString failure() const override;

private:
    void writeHeader();
    void writeRow(const Observation &observation);
    // Writes all of bytes; false (and the sink stopped) on a failure.
    bool writeAll(const QByteArray &bytes);
    void fail(int error);

    int fd;
    bool ownsFd;
    QString name;
    CsvLayout layout;
    bool header;
    QString lineText;
    bool lineWritten = false;
    bool regularFile = false;
    qint64 goodEnd = 0; // the file's end after its last whole row
    bool failed = false;
    bool finished = false;
    std::atomic<qint64> taken{0};
    std::atomic<qint64> written{0};
    SinkFailure failureHeld;
    std::unique_ptr<QueuedWorker> worker; // last: its thread starts once the rest is set
};

struct CsvOpening
{
    std::unique_ptr<CsvSink> sink;
    QString error; // why the file was not opened, for stderr, translated
};

// Opens path for the CSV. An existing file is refused unless append (rows added, the header
// only into an empty file) or replace is given.
// lineText as CsvSink takes it; a file appended to that has no line column gets none.
CsvOpening openCsvFile(const QString &path, CsvLayout layout, bool append, bool replace,
                       const QString &lineText = {});
// The CSV on stdout, header first.
std::unique_ptr<CsvSink> csvToStdout(CsvLayout layout, const QString &lineText = {});

// The header with the line column: what a new file of this zemra-cli starts with.
QString csvHeaderWithLine(CsvLayout layout);

} // namespace cli
