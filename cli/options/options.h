#pragma once

// zemra-cli's command line: `zemra-cli COMMAND PORT [options]`, the options of each command
// as command_table.cpp lists them. Parsing is pure apart from QCommandLineParser and the
// profile files of monitor --device (loaded here, so that a bad one stops the run before
// its port opens), so that every refusal and its message can be tested.

#include "cli/options/allowances.h"
#include "cli/options/command_table.h"
#include "cli/options/mqtt_options.h"
#include "cli/profiles/profile.h"
#include "device/line_values.h"
#include "link/line_setting.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <map>
#include <optional>

namespace cli {

struct Options
{
    Command command = Command::Read;
    QString port;

    // The line, with the window's defaults, which are also the device's factory settings.
    // watch takes several addresses; scan takes -a and -b as lists that narrow its search.
    QVector<int> addresses{1};
    QVector<qint32> bauds{9600};
    bool addressesGiven = false;
    bool baudsGiven = false;
    bool baudAuto = false; // monitor: -b auto
    Parity parity = Parity::None;
    serial::StopBits stopBits = serial::StopBits::Two;
    int model = 0; // ModelA or ModelB of device/frames.h
    bool modelGiven = false;

    bool trace = false;
    bool json = false;                // read, scan
    bool all = false;                 // scan
    bool thorough = false;            // scan: a pause before every probe
    Allowances allowances;            // scan and every wait for an answer
    int intervalMs = 100;             // watch
    std::optional<qint64> count;      // watch
    QString csvPath;                  // watch: empty for stdout; monitor: empty for none
    bool csvAppend = false;           // --append: add rows to an existing --csv file
    bool csvForce = false;            // --force: replace an existing --csv file
    QString metricsPath;              // watch, monitor: the Prometheus textfile; empty for none
    QString reportPath;               // watch, monitor: --report; report: -o
    QString reportCsv;                // report: the CSV it is made from
    std::optional<int> newAddress;    // set
    std::optional<int> newSpeedIndex; // set: index into the device's speed table
    std::optional<int> sensorBits;    // set, ЗЕМРА-Б
    MqttOptions mqtt;                 // watch, monitor
    std::map<int, Profile> profiles;  // monitor --device: each address's, loaded from its file

    bool hasParity() const { return parity != Parity::None; }
    int stopBitCount() const { return serial::stopBitCount(stopBits); }
    serial::LineSetting lineSetting(qint32 baud) const { return {baud, parity, stopBits}; }
};

enum class Help
{
    None,
    Commands, // zemra-cli --help, zemra-cli help
    Command,  // zemra-cli COMMAND --help, zemra-cli help COMMAND
    All,      // zemra-cli --help-all
};

struct ParseResult
{
    std::optional<Options> options; // set when the command line is good
    Help help = Help::None;
    Command helpCommand = Command::Read; // the command of Help::Command
    bool version = false;
    QString error; // one line, without the program name, translated
};

// args as main gets them, the program's name first.
ParseResult parseCommandLine(const QStringList &args);

// The help texts, translated (help.cpp). The list of commands with one line each.
QString helpText();
// One command: what it does, its options and examples.
QString commandHelpText(Command command);
// All of it, every command's options and examples and the exit statuses: zemra-cli(1).
QString fullHelpText();
// The text of the help a parse asked for.
QString helpText(const ParseResult &parsed);

// "9600, 19200, 28800, 38400, 57600, 76800": the device's speeds, slowest first.
QVector<qint32> deviceSpeeds();
QString deviceSpeedsText();
// The speed table's index of baud, or none.
using ::speedIndexOf;

// "none", "even" or "odd": the device's name of a parity.
using ::parityName;
// "9600 baud, parity even, 2 stop bits": a line setting in messages.
QString settingText(const serial::LineSetting &setting);
// "PORT: the port refuses SETTING": the port does not hold the setting, and the line cannot
// be used at it.
QString refusalText(const QString &port, const serial::LineSetting &setting);

} // namespace cli
