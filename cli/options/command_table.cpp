/*
 * Describes the command line as four constant tables (commands, options, which command takes which
 * option, examples) and offers searches over them. The Command and OptionId values tie the tables
 * together: a row of commandOptionRows names one of each, and the name, value and general help
 * come from the row with that id in commandRows or optionRows. The tables are constexpr with
 * static storage, so no call has to come first, and the pointers, references and Rows handed out
 * stay valid for the whole run. Texts are stored in English and only marked for translation; they
 * are translated when they are put into output.
 */
#include "cli/options/command_table.h"

#include "cli/common/text.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

namespace cli {

namespace {

// %1 in a text is the device's speeds (deviceSpeedsText()).
constexpr CommandEntry commandRows[] = {
    {Command::Scan, "scan",
     QT_TRANSLATE_NOOP("zemra_cli", "find a device whose address and speed nobody knows"),
     QT_TRANSLATE_NOOP(
         "zemra_cli",
         "Finds a device whose address and speed nobody knows: the factory setting (address 1, "
         "9600 baud) first, then every address 1..247 at each speed of the device, %1 baud; the "
         "probe is the coordinates read. Prints \"found address=N baud=B model=M\" with the "
         "coordinates and stops at the first device. The model is told from the reference-mark "
         "read: a captured mark is ЗЕМРА-А's alone, a refusal ЗЕМРА-Б's; otherwise model=? and "
         "stderr shows the coordinates under each -m, to compare with the sensor's position; --all "
         "goes on and lists every device on the bus. -a "
         "and -b narrow the search. A device slower than the probe's wait is found all the "
         "same: every valid answer counts, whichever probe it arrives in, and the scan listens "
         "0.6 s at the end of each speed. While stderr is a terminal, the progress shows there: "
         "speed, address, time spent and left. Ctrl+C stops it with what it tried, exit 130.")},
    {Command::Read, "read", QT_TRANSLATE_NOOP("zemra_cli", "read the coordinates once"),
     QT_TRANSLATE_NOOP("zemra_cli",
                       "Reads the coordinates once, and the reference-mark state of a ЗЕМРА-А, "
                       "and prints them as absolute=V relative=V ref=V captured=yes|no, or as "
                       "one JSON object with --json. The reference-mark read, made under -m B "
                       "too, checks the model: an answer that the model of -m never gives, or "
                       "under -m B one that cannot tell, is said on stderr with the coordinates "
                       "under the other -m.")},
    {Command::Watch, "watch",
     QT_TRANSLATE_NOOP("zemra_cli", "poll as the window's work mode does and log CSV"),
     QT_TRANSLATE_NOOP(
         "zemra_cli",
         "Polls as the window's work mode does, one CSV line per answer, each flushed at once, "
         "until Ctrl+C or --count; then a summary of packets and errors (and of the stray "
         "bytes ignored around answers, where there were any) on stderr. CSV columns: "
         "time (ISO 8601 UTC, milliseconds), address (when -a names several), absolute, "
         "relative, ref, captured, status. A coordinates answer fills absolute, relative and "
         "ref; a reference-mark answer (ЗЕМРА-А) fills captured; status is ok, no answer, bad "
         "CRC, other address, exception N or wrong length. The model is checked as read does, "
         "and said once per device; under -m B by one reference-mark read after the first "
         "answer, which is no poll and no line of the CSV.")},
    {Command::Set, "set",
     QT_TRANSLATE_NOOP("zemra_cli", "write a new address, speed or sensor width to the device"),
     QT_TRANSLATE_NOOP(
         "zemra_cli",
         "Writes new settings (--new-address, --new-baud, --bits for ЗЕМРА-Б), says whether the "
         "device confirmed them, then reads it once at the new address and speed and says "
         "where it is. Results go to stdout; a failure (not confirmed, not taken, lost) goes "
         "to stderr.")},
    {Command::Arm, "arm",
     QT_TRANSLATE_NOOP("zemra_cli", "arm the reference-mark capture (ЗЕМРА-А only)"),
     QT_TRANSLATE_NOOP("zemra_cli",
                       "Arms the reference-mark capture of a ЗЕМРА-А: the device captures the "
                       "next reference mark it passes, and read or watch then shows "
                       "captured=yes. ЗЕМРА-Б has no such capture.")},
    {Command::Monitor, "monitor",
     QT_TRANSLATE_NOOP("zemra_cli", "listen to a running machine's bus without sending"),
     QT_TRANSLATE_NOOP(
         "zemra_cli",
         "Listens to a bus that another master (the machine's CNC or PLC) drives, and never "
         "sends a byte: one line per exchange heard on stdout, with the time, address, "
         "function, the coordinates, reference-mark state or settings written, the status "
         "(ok, no answer, bad CRC, exception N, other address) and the device's turnaround "
         "where the adapter lets it be seen (\"hidden\" when the request and its answer came "
         "in one read). Frames are split by their length and confirmed by their CRC. At "
         "Ctrl+C, a summary per address on stderr (requests, answers, missing, bad CRC, "
         "exceptions, skipped bytes, turnaround, polls per second), exit 130.")},
    {Command::Report, "report",
     QT_TRANSLATE_NOOP("zemra_cli", "make a commissioning report from a CSV of watch or monitor"),
     QT_TRANSLATE_NOOP(
         "zemra_cli",
         "Makes the commissioning report of a run from its CSV (watch's or monitor's): one HTML "
         "file that opens offline in any browser and prints on A4, in the language of the "
         "locale. It shows the device, the line's settings and the CSV's SHA-256, a verdict, "
         "the position trace with its jumps marked and listed, the line's health on the same "
         "time axis, the turnaround's histogram with the poll interval, and the counts by "
         "status. Lines of the CSV that cannot be read are named on stderr, skipped and "
         "counted in the report; a file that is not such a CSV, or mostly unreadable, gives "
         "no report (exit 2). The report is written under a temporary name and renamed, so it "
         "is never found half-written. watch and monitor make the same report at the end of "
         "a run with --report.")},
};

// Each OptionId has its one row here, whichever commands take it, because optionSpec()
// dereferences what it finds: a new OptionId needs its row before anything asks for it. The
// default in parentheses is plain text that nothing checks, so a default changed in code must be
// changed here too. The 10 of --turnaround and the 20 of --latency repeat the initial values in
// Allowances, and "2 more than the adapter's latency timer" repeats latencyAllowanceForTimer(),
// where a timer of 16 ms gives 18.
constexpr OptionEntry optionRows[] = {
    {OptionId::Address, 'a', "address", QT_TRANSLATE_NOOP("zemra_cli", "N"),
     QT_TRANSLATE_NOOP("zemra_cli", "device address, 1..247 (1)")},
    {OptionId::Baud, 'b', "baud", QT_TRANSLATE_NOOP("zemra_cli", "B"),
     QT_TRANSLATE_NOOP("zemra_cli", "speed in baud, one of %1 (9600)")},
    {OptionId::Parity, 'p', "parity", QT_TRANSLATE_NOOP("zemra_cli", "P"),
     QT_TRANSLATE_NOOP("zemra_cli", "parity: none, even or odd (none)")},
    {OptionId::StopBits, 's', "stop-bits", QT_TRANSLATE_NOOP("zemra_cli", "N"),
     QT_TRANSLATE_NOOP("zemra_cli", "stop bits: 1 or 2 (2)")},
    {OptionId::Model, 'm', "model", QT_TRANSLATE_NOOP("zemra_cli", "M"),
     QT_TRANSLATE_NOOP("zemra_cli", "A or B, also А or Б (A): the register order and settings "
                                    "of ЗЕМРА-А or ЗЕМРА-Б")},
    {OptionId::Turnaround, 0, "turnaround", QT_TRANSLATE_NOOP("zemra_cli", "MS"),
     QT_TRANSLATE_NOOP("zemra_cli", "allowance for the device's turnaround, from the request's "
                                    "end to the answer's start, 0..5000 ms (10); widen it for a "
                                    "slow device")},
    {OptionId::Latency, 0, "latency", QT_TRANSLATE_NOOP("zemra_cli", "MS"),
     QT_TRANSLATE_NOOP("zemra_cli", "allowance for the adapter's latency, 0..5000 ms (20, or "
                                    "2 more than the adapter's latency timer where its driver "
                                    "reports one); a USB adapter hands over what it received "
                                    "every 16 ms by default")},
    {OptionId::Trace, 0, "trace", nullptr,
     QT_TRANSLATE_NOOP("zemra_cli", "show every frame sent and every read received on stderr, "
                                    "in hex, with the time in ms since the start")},
    {OptionId::All, 0, "all", nullptr,
     QT_TRANSLATE_NOOP("zemra_cli", "do not stop at the first device: list every device on the "
                                    "bus")},
    {OptionId::Thorough, 0, "thorough", nullptr,
     QT_TRANSLATE_NOOP("zemra_cli", "half a second of silence before every probe, for a device "
                                    "that reads requests by their length and loses step when "
                                    "nobody else answers (many built on a common Modbus "
                                    "library); about 13 minutes for everything, less with -a "
                                    "and -b")},
    {OptionId::Json, 0, "json", nullptr,
     QT_TRANSLATE_NOOP("zemra_cli", "print one JSON object instead of the key=value line")},
    {OptionId::Interval, 0, "interval", QT_TRANSLATE_NOOP("zemra_cli", "MS"),
     QT_TRANSLATE_NOOP("zemra_cli", "poll interval, 50..1000 ms (100)")},
    {OptionId::Count, 0, "count", QT_TRANSLATE_NOOP("zemra_cli", "N"),
     QT_TRANSLATE_NOOP("zemra_cli", "stop after N polls (until Ctrl+C)")},
    {OptionId::Csv, 0, "csv", QT_TRANSLATE_NOOP("zemra_cli", "FILE"),
     QT_TRANSLATE_NOOP("zemra_cli", "write the CSV to FILE instead of stdout; an existing "
                                    "FILE is refused unless --append or --force is given")},
    {OptionId::Append, 0, "append", nullptr,
     QT_TRANSLATE_NOOP("zemra_cli", "add the rows to an existing --csv FILE of the same "
                                    "command and layout, in its columns (the header only into "
                                    "an empty one; a last row cut off is taken off first)")},
    {OptionId::Force, 0, "force", nullptr,
     QT_TRANSLATE_NOOP("zemra_cli", "replace an existing --csv FILE")},
    {OptionId::Metrics, 0, "metrics", QT_TRANSLATE_NOOP("zemra_cli", "FILE"),
     QT_TRANSLATE_NOOP("zemra_cli", "keep FILE as a Prometheus textfile for node-exporter's "
                                    "textfile collector (name it *.prom): positions, requests "
                                    "by status, turnarounds, last good answer per bus, address "
                                    "and model; replaced whole every 5 s and at the end")},
    {OptionId::NewAddress, 0, "new-address", QT_TRANSLATE_NOOP("zemra_cli", "M"),
     QT_TRANSLATE_NOOP("zemra_cli", "the device's new address, 1..247 (unchanged)")},
    {OptionId::NewBaud, 0, "new-baud", QT_TRANSLATE_NOOP("zemra_cli", "B"),
     QT_TRANSLATE_NOOP("zemra_cli", "the device's new speed, one of %1 (unchanged)")},
    {OptionId::Bits, 0, "bits", QT_TRANSLATE_NOOP("zemra_cli", "K"),
     QT_TRANSLATE_NOOP("zemra_cli", "ЗЕМРА-Б: the sensor bit width, 1..32 (required for "
                                    "ЗЕМРА-Б)")},
    {OptionId::Mqtt, 0, "mqtt", QT_TRANSLATE_NOOP("zemra_cli", "URL"),
     QT_TRANSLATE_NOOP("zemra_cli", "also publish every device's values to the MQTT broker at "
                                    "URL: mqtt://HOST[:PORT] (port 1883) or mqtts://HOST[:PORT] "
                                    "over TLS (port 8883); see MQTT below")},
    {OptionId::MqttId, 0, "mqtt-id", QT_TRANSLATE_NOOP("zemra_cli", "ID"),
     QT_TRANSLATE_NOOP("zemra_cli", "the device's name in the topics, /devices/ID/... "
                                    "(zemra-PORT-ADDRESS, e.g. zemra-ttyUSB0-1); for several "
                                    "addresses ID-ADDRESS; no '/', '+' or '#'")},
    {OptionId::MqttEvery, 0, "mqtt-every", QT_TRANSLATE_NOOP("zemra_cli", "MS"),
     QT_TRANSLATE_NOOP("zemra_cli", "publish a changed value at most every MS ms, 10..60000 "
                                    "(200); an unchanged one once a minute")},
    {OptionId::MqttUser, 0, "mqtt-user", QT_TRANSLATE_NOOP("zemra_cli", "NAME"),
     QT_TRANSLATE_NOOP("zemra_cli", "the user name at the broker; the password is read from "
                                    "--mqtt-password-file or the environment variable "
                                    "ZEMRA_MQTT_PASSWORD, never from the command line")},
    {OptionId::MqttPasswordFile, 0, "mqtt-password-file", QT_TRANSLATE_NOOP("zemra_cli", "FILE"),
     QT_TRANSLATE_NOOP("zemra_cli", "the broker password: the first line of FILE")},
    {OptionId::MqttCaFile, 0, "mqtt-cafile", QT_TRANSLATE_NOOP("zemra_cli", "FILE"),
     QT_TRANSLATE_NOOP("zemra_cli", "mqtts: the CA certificate (PEM) that signed the broker's "
                                    "certificate (the system's, in /etc/ssl/certs); the "
                                    "certificate and the host name are always checked")},
    {OptionId::Report, 0, "report", QT_TRANSLATE_NOOP("zemra_cli", "FILE"),
     QT_TRANSLATE_NOOP("zemra_cli", "write the commissioning report of the run to FILE (HTML) "
                                    "when it ends, Ctrl+C included; the same report as "
                                    "'zemra-cli report' makes from the run's CSV")},
    {OptionId::Output, 'o', "output", QT_TRANSLATE_NOOP("zemra_cli", "FILE"),
     QT_TRANSLATE_NOOP("zemra_cli", "the report's file (HTML), replaced if it exists")},
    {OptionId::Device, 0, "device", QT_TRANSLATE_NOOP("zemra_cli", "ADDRESS=PROFILE"),
     QT_TRANSLATE_NOOP("zemra_cli", "name the values of the device at ADDRESS (1..247) by the "
                                    "profile file PROFILE (TOML; the shipped ones are in "
                                    "/usr/share/zemra-modbus/profiles): what its reads bring "
                                    "back and its confirmed writes put, as name=value unit "
                                    "with each exchange; once per device, repeatable")},
};

// The line's options, which every command takes; nullptr keeps the option's own help.
#define ZEMRA_LINE_OPTIONS(command, addressHelp, baudHelp)                                         \
    {command, OptionId::Address, addressHelp}, {command, OptionId::Baud, baudHelp},                \
        {command, OptionId::Parity, nullptr}, {command, OptionId::StopBits, nullptr},              \
        {command, OptionId::Model, nullptr}, {command, OptionId::Turnaround, nullptr},             \
        {command, OptionId::Latency, nullptr},                                                     \
    {                                                                                              \
        command, OptionId::Trace, nullptr                                                          \
    }

// The broker options of watch and monitor.
#define ZEMRA_MQTT_OPTIONS(command)                                                                \
    {command, OptionId::Mqtt, nullptr}, {command, OptionId::MqttId, nullptr},                      \
        {command, OptionId::MqttEvery, nullptr}, {command, OptionId::MqttUser, nullptr},           \
        {command, OptionId::MqttPasswordFile, nullptr},                                            \
    {                                                                                              \
        command, OptionId::MqttCaFile, nullptr                                                     \
    }

// A command takes an option exactly when the pair has a row here; the order of the rows within a
// command is the order its help prints them. A text in the third field replaces the option's
// general help for that command, as --baud does for scan, where it is a list of speeds to try; %1
// works in it as in optionRows. Monitor spells its rows out instead of using ZEMRA_LINE_OPTIONS,
// because it sends nothing and so takes neither --turnaround nor --latency. Each pair must appear
// once: commandOption() would return the first of two rows, while the help would list both.
constexpr CommandOption commandOptionRows[] = {
    ZEMRA_LINE_OPTIONS(Command::Scan,
                       QT_TRANSLATE_NOOP("zemra_cli", "the addresses to try, as 1,2,5 or 1-4 "
                                                      "(all, 1..247)"),
                       QT_TRANSLATE_NOOP("zemra_cli", "the speeds to try, as 9600,19200 (all: "
                                                      "%1)")),
    {Command::Scan, OptionId::All, nullptr},
    {Command::Scan, OptionId::Thorough, nullptr},
    {Command::Scan, OptionId::Json,
     QT_TRANSLATE_NOOP("zemra_cli", "print one JSON object per device found instead of the "
                                    "key=value line")},
    ZEMRA_LINE_OPTIONS(Command::Read, nullptr, nullptr),
    {Command::Read, OptionId::Json, nullptr},
    ZEMRA_LINE_OPTIONS(Command::Watch,
                       QT_TRANSLATE_NOOP("zemra_cli", "device address, 1..247 (1); several, as "
                                                      "1,2,5 or 1-4, are polled in turn"),
                       nullptr),
    {Command::Watch, OptionId::Interval, nullptr},
    {Command::Watch, OptionId::Count, nullptr},
    {Command::Watch, OptionId::Csv, nullptr},
    {Command::Watch, OptionId::Append, nullptr},
    {Command::Watch, OptionId::Force, nullptr},
    {Command::Watch, OptionId::Metrics, nullptr},
    ZEMRA_MQTT_OPTIONS(Command::Watch),
    {Command::Watch, OptionId::Report, nullptr},
    ZEMRA_LINE_OPTIONS(
        Command::Set, QT_TRANSLATE_NOOP("zemra_cli", "the device's present address, 1..247 (1)"),
        QT_TRANSLATE_NOOP("zemra_cli", "the device's present speed, one of %1 (9600)")),
    {Command::Set, OptionId::NewAddress, nullptr},
    {Command::Set, OptionId::NewBaud, nullptr},
    {Command::Set, OptionId::Bits, nullptr},
    ZEMRA_LINE_OPTIONS(Command::Arm, nullptr, nullptr),
    {Command::Monitor, OptionId::Address,
     QT_TRANSLATE_NOOP("zemra_cli", "show only these addresses, as 1,2,5 or 1-4 (all)")},
    {Command::Monitor, OptionId::Baud,
     QT_TRANSLATE_NOOP("zemra_cli", "the bus's speed, one of %1 (9600), or auto: listen about "
                                    "1 s at each speed, parity and stop bits, and take the "
                                    "setting at which valid frames arrive")},
    {Command::Monitor, OptionId::Parity, nullptr},
    {Command::Monitor, OptionId::StopBits, nullptr},
    {Command::Monitor, OptionId::Model, nullptr},
    {Command::Monitor, OptionId::Trace,
     QT_TRANSLATE_NOOP("zemra_cli", "show every read on stderr, in hex, with the time in ms "
                                    "since the start")},
    {Command::Monitor, OptionId::Csv,
     QT_TRANSLATE_NOOP("zemra_cli", "also write every exchange to FILE as CSV: time, address, "
                                    "function, request, absolute, relative, ref, captured, "
                                    "settings, status, turnaround_ms")},
    {Command::Monitor, OptionId::Append, nullptr},
    {Command::Monitor, OptionId::Force, nullptr},
    {Command::Monitor, OptionId::Metrics, nullptr},
    ZEMRA_MQTT_OPTIONS(Command::Monitor),
    {Command::Monitor, OptionId::Report, nullptr},
    {Command::Monitor, OptionId::Device, nullptr},
    {Command::Report, OptionId::Output, nullptr},
};

#undef ZEMRA_LINE_OPTIONS
#undef ZEMRA_MQTT_OPTIONS

// Examples print in this order within their command. The command line is shown as it stands,
// untranslated and unwrapped, so it can be copied into a shell; the text is translated and ends in
// a colon because the command line follows on the next line. Numbers stand in both, so change them
// together: "--interval 200" goes with "every 200 ms". Keep at least one row for each command,
// since the help prints the heading "Examples of ..." without checking that there are any. The
// help does not fill in %1 here, unlike in the option texts.
constexpr Example exampleRows[] = {
    {Command::Scan, "zemra-cli scan /dev/ttyUSB0",
     QT_TRANSLATE_NOOP("zemra_cli", "Find a device whose address and speed nobody wrote down, "
                                    "on the first USB adapter:")},
    {Command::Scan, "zemra-cli scan ttyUSB0 -a 1-20 -b 9600,19200 --all",
     QT_TRANSLATE_NOOP("zemra_cli", "List every device at addresses 1 to 20 at 9600 and 19200 "
                                    "baud:")},
    {Command::Read, "zemra-cli read /dev/ttyUSB0 -a 5 -b 19200",
     QT_TRANSLATE_NOOP("zemra_cli", "Read the device at address 5, 19200 baud:")},
    {Command::Read, "zemra-cli read /dev/ttyUSB0 -m B --json",
     QT_TRANSLATE_NOOP("zemra_cli", "Read a ЗЕМРА-Б at the factory setting, as JSON:")},
    {Command::Watch, "zemra-cli watch /dev/ttyUSB0 -a 1-3 -b 19200 --interval 200 --csv log.csv",
     QT_TRANSLATE_NOOP("zemra_cli", "Log the devices at addresses 1 to 3 every 200 ms to a "
                                    "file, until Ctrl+C:")},
    {Command::Watch,
     "zemra-cli watch /dev/ttyUSB0 -a 1-3 --csv log.csv --append --metrics "
     "/var/lib/prometheus/node-exporter/zemra.prom",
     QT_TRANSLATE_NOOP("zemra_cli", "Add to yesterday's log, and keep the devices' positions and "
                                    "counts where node-exporter's textfile collector reads "
                                    "them:")},
    {Command::Watch, "zemra-cli watch /dev/ttyUSB0 --count 50 --trace",
     QT_TRANSLATE_NOOP("zemra_cli", "Poll 50 times and show every frame on the line:")},
    {Command::Set, "zemra-cli set /dev/ttyUSB0 --new-address 12 --new-baud 38400",
     QT_TRANSLATE_NOOP("zemra_cli", "Move a ЗЕМРА-А from the factory setting to address 12 at "
                                    "38400 baud:")},
    {Command::Set, "zemra-cli set /dev/ttyUSB0 -m B -a 12 -b 38400 --new-address 3 --bits 24",
     QT_TRANSLATE_NOOP("zemra_cli", "Give the ЗЕМРА-Б at address 12 the address 3, keep its "
                                    "speed, and write its sensor width, 24 bits:")},
    {Command::Arm, "zemra-cli arm /dev/ttyUSB0 -a 5",
     QT_TRANSLATE_NOOP("zemra_cli", "Arm the reference-mark capture of the ЗЕМРА-А at address "
                                    "5:")},
    {Command::Arm, "zemra-cli arm ttyUSB0 && zemra-cli watch ttyUSB0",
     QT_TRANSLATE_NOOP("zemra_cli", "Arm it, then watch until the captured column says yes:")},
    {Command::Monitor, "zemra-cli monitor /dev/ttyUSB0 -b 38400 -m B",
     QT_TRANSLATE_NOOP("zemra_cli", "Watch a running machine's bus at 38400 baud, with the "
                                    "ЗЕМРА-Б register order, until Ctrl+C:")},
    {Command::Monitor,
     "zemra-cli monitor ttyUSB0 --mqtt mqtts://broker.plant --mqtt-user line4 "
     "--mqtt-password-file /etc/zemra-modbus/mqtt-password",
     QT_TRANSLATE_NOOP("zemra_cli", "Publish what the machine's master reads to a broker over "
                                    "TLS, checked against the system's CAs, with the password "
                                    "kept in a file:")},
    {Command::Monitor, "zemra-cli monitor /dev/ttyUSB1 -b auto --csv bus.csv --report bus.html",
     QT_TRANSLATE_NOOP("zemra_cli", "Find the bus's speed without sending, log every exchange "
                                    "to a file and leave the commissioning report beside it "
                                    "when Ctrl+C ends the run:")},
    {Command::Report, "zemra-cli report log.csv -o report.html",
     QT_TRANSLATE_NOOP("zemra_cli", "Make the commissioning report of yesterday's run:")},
};

// Turns a whole table into a Rows. Taking the array by reference lets the compiler deduce its
// length N, so adding or removing a row needs no count to be kept in step, and a bare pointer,
// whose length is unknown, does not compile. The result only points into the table and copies
// nothing, so the table must outlive it; use it with tables of static storage such as the four
// above, not with a local array.
template <typename Row, std::size_t N> Rows<Row> rowsOf(const Row (&table)[N])
{
    // The second pointer is one past the last row, the half-open range that Rows::end() and
    // range-for expect.
    return {std::begin(table), std::end(table)};
}

} // namespace

// The row type is the same as in the anonymous-namespace table, but the table itself stays private
// to this unit: callers get a read-only range and cannot name or change the array. The order is
// that of commandRows, which is therefore also the order of the command list in the help and of
// the sections in the full help.
Rows<CommandEntry> commands()
{
    return rowsOf(commandRows);
}

// Gives the general rows, with no regard to which command takes them. For what one command
// accepts, and with its own wording, go through commandOptions() or commandOption() instead, since
// a row here may belong to a single command, as --bits does to set.
Rows<OptionEntry> options()
{
    return rowsOf(optionRows);
}

// Gives the rows of every command in one range; a caller that wants one command's options filters
// by row.command, as commandPart() in the help does. The rows carry no option name, so each needs
// optionSpec(row.option) beside it, and a nullptr help in a row means that entry's help applies.
Rows<CommandOption> commandOptions()
{
    return rowsOf(commandOptionRows);
}

// The range is unfiltered too: examplesOf() in the help goes through all of it and keeps the rows
// of its command.
Rows<Example> examples()
{
    return rowsOf(exampleRows);
}

// Finds the general row of an option by its id. There is no result for "not found": the function
// relies on optionRows having a row for each OptionId. The reference points into the table, so it
// can be kept, and two calls with the same id give the same object.
const OptionEntry &optionSpec(OptionId id)
{
    // The search compares ids and does not index by the enum's value, so the rows may be reordered
    // without changing what is found. It is linear over a few dozen rows, which costs nothing
    // noticeable for parsing a command line or printing help.
    return *std::find_if(std::begin(optionRows), std::end(optionRows),
                         [id](const OptionEntry &o) { return o.id == id; });
}

// Counterpart of optionSpec() for commands, with the same condition: each Command needs its row in
// commandRows. For a name typed by the user, which may match no command, call commandNamed() first
// and pass on the Command it returns.
const CommandEntry &commandEntry(Command command)
{
    // Matched by the command field, so the order of commandRows remains free to serve the help
    // alone.
    return *std::find_if(std::begin(commandRows), std::end(commandRows),
                         [command](const CommandEntry &c) { return c.command == command; });
}

// Maps a word to its Command, with an empty optional for a word that is no command's name. The
// match is exact: "scan" gives Command::Scan, while "Scan", "sc" and an empty string give nothing,
// since the comparison is case-sensitive and no abbreviation is tried.
std::optional<Command> commandNamed(const QString &name)
{
    // Command names are plain ASCII, so they can be compared as Latin-1 without a conversion. The
    // texts beside them cannot be treated so: they hold Cyrillic letters, which take several bytes
    // each in UTF-8 and would come out as wrong characters through QLatin1String.
    for (const CommandEntry &c : commandRows)
        if (name == QLatin1String(c.name))
            return c.command;
    // An unknown name is an ordinary outcome here; what to tell the user about it is left to the
    // caller.
    return std::nullopt;
}

const CommandOption *commandOption(Command command, OptionId option)
{
    // The loop variable has to be a reference: the address returned below must be that of the row
    // in the table, and the address of a copy would dangle as soon as the function returns.
    for (const CommandOption &row : commandOptionRows)
        if (row.command == command && row.option == option)
            return &row;
    // Reached when no row pairs the two, whether the option belongs to other commands or the
    // command has few options of its own: report, for one, has a single row, --output.
    return nullptr;
}

// Lists the names in the order of commandRows, at present "scan, read, watch, set, arm, monitor,
// report". It is built from the table at each call, so a command added there shows up here by
// itself.
QString commandNames()
{
    QStringList names;
    // Names are what the user types, so they are never translated, in any locale.
    for (const CommandEntry &c : commandRows)
        names << QLatin1String(c.name);
    // join() puts the separator between names and not after the last, so the result can stand
    // inside a sentence.
    return names.join(QStringLiteral(", "));
}

// Builds the left-hand column of an option's help line, without the outer indentation, which the
// help adds. The length varies with the option and with the translated value name, and the caller
// deals with one too long for its column.
QString optionSynopsis(const OptionEntry &option)
{
    // A shortName of 0 tests as false and gives four spaces, the width of "-a, ", so the long
    // names line up under each other whether or not there is a short form.
    QString text = option.shortName ? QStringLiteral("-%1, ").arg(QLatin1Char(option.shortName))
                                    : QStringLiteral("    ");
    // The long name is stored without its dashes, which are added here; it stays the same in every
    // locale, since it is typed on the command line.
    text += QStringLiteral("--") + QLatin1String(option.longName);
    // A switch has no value name, so its text ends with the long name: --trace gives "
    // --trace", while --address gives "-a, --address N". The value name is a placeholder for the
    // reader and is the one part that is translated.
    if (option.valueName)
        text += QLatin1Char(' ') + Text::tr(option.valueName);
    return text;
}

} // namespace cli
