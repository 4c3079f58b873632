#pragma once

// What zemra-cli's commands are and which options each takes, as data: the parser accepts
// and refuses by it, and every help text and zemra-cli(1) are written from it. The texts are
// English, marked for translation in the context zemra_cli.

#include <QString>

#include <optional>

namespace cli {

enum class Command
{
    Scan,
    Read,
    Watch,
    Set,
    Arm,
    Monitor,
    Report,
};

enum class OptionId
{
    Address,
    Baud,
    Parity,
    StopBits,
    Model,
    Turnaround,
    Latency,
    Trace,
    All,
    Thorough,
    Json,
    Interval,
    Count,
    Csv,
    Append,
    Force,
    Metrics,
    NewAddress,
    NewBaud,
    Bits,
    Mqtt,
    MqttId,
    MqttEvery,
    MqttUser,
    MqttPasswordFile,
    MqttCaFile,
    Report,
    Output,
    Device,
};

struct OptionEntry
{
    OptionId id;
    char shortName;        // 0: the long form only
    const char *longName;  // without the dashes
    const char *valueName; // nullptr for a switch
    const char *help;      // what it does and its default, for every command that takes it
};

// One option of one command; help, when given, says what it does for this command instead.
struct CommandOption
{
    Command command;
    OptionId option;
    const char *help;
};

struct Example
{
    Command command;
    const char *commandLine;
    const char *help;
};

struct CommandEntry
{
    Command command;
    const char *name;
    const char *summary;     // one line for the list of commands
    const char *description; // what the command does and prints
};

// The rows of a table, for range-for.
template <typename Row> struct Rows
{
    const Row *first;
    const Row *last;
    const Row *begin() const { return first; }
    const Row *end() const { return last; }
};

Rows<CommandEntry> commands();
Rows<OptionEntry> options();
// In the order the help lists them.
Rows<CommandOption> commandOptions();
Rows<Example> examples();

const OptionEntry &optionSpec(OptionId id);
const CommandEntry &commandEntry(Command command);
std::optional<Command> commandNamed(const QString &name);
// The row of option for command, or nullptr when the command does not take it.
const CommandOption *commandOption(Command command, OptionId option);
// "scan, read, watch, set, arm"
QString commandNames();
// "-a, --address N" or "    --trace"
QString optionSynopsis(const OptionEntry &option);

} // namespace cli
