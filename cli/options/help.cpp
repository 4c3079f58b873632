// zemra-cli's help, written from the command table and translated as it is written:
// `zemra-cli --help` lists the commands, `zemra-cli COMMAND --help` shows one, and
// `zemra-cli --help-all` shows everything, which zemra-cli(1) is made of.

#include "cli/common/text.h"
#include "cli/options/command_table.h"
#include "cli/options/options.h"

#include <QStringList>

namespace cli {

namespace {

// The longest line wrapped() fills, indentation included; one column short of an 80-column
// terminal. Example command lines are not wrapped and may be longer.
constexpr int Width = 79;
// Also the number of characters a synopsis may take with its two leading spaces and one trailing
// space. "  -a, --address N " takes 18 and is padded to 23; "      --mqtt-password-file FILE "
// takes 32 and gets a line of its own.
constexpr int TextColumn = 23; // where an option's or a command's text starts

// The translated text, with the device's speeds for %1.
QString translated(const char *text)
{
    const QString t = Text::tr(text);
    // The check keeps arg() away from texts without a marker, for which Qt prints a warning. It
    // runs after translation, so a translated text must keep its %1 to show the speeds.
    return t.contains(QLatin1String("%1")) ? t.arg(deviceSpeedsText()) : t;
}

// text wrapped to Width, each line indented by indent; the first line after first.
QString wrapped(const QString &text, int indent, QString first = QString())
{
    QString out;
    QString line = first.isEmpty() ? QString(indent, QLatin1Char(' ')) : first;
    // A first part longer than the indent goes on its own line and the text starts below it. One
    // of exactly indent characters stays on the line: "      --mqtt-user NAME " is 23 long, and
    // its own trailing space separates it from the text.
    if (line.size() > indent) {
        out += line + QLatin1Char('\n');
        line = QString(indent, QLatin1Char(' '));
    } else {
        line = line.leftJustified(indent);
    }
    // Tracked apart from line, which already holds the indentation or the synopsis and so is not
    // empty when no word has been added yet.
    bool lineEmpty = true;
    // Splitting at spaces and dropping empty parts turns runs of spaces into one, so text that
    // must keep its spacing cannot go through here.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the space before the word: a line of 70 takes a word of 8 (79) but not one of 9
        // (80). The first word of a line is placed without this test, so a word too long for any
        // line overflows instead of leaving blank lines.
        if (!lineEmpty && line.size() + 1 + word.size() > Width) {
            out += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' '));
            lineEmpty = true;
        }
        line += (lineEmpty ? QString() : QStringLiteral(" ")) + word;
        lineEmpty = false;
    }
    return out + line + QLatin1Char('\n');
}

// "  -a, --address N      device address..."
QString optionLine(const QString &synopsis, const QString &text)
{
    return wrapped(text, TextColumn, QStringLiteral("  ") + synopsis + QLatin1Char(' '));
}

QString usage(const QString &what)
{
    return Text::tr("Usage: zemra-cli %1").arg(what) + QLatin1Char('\n');
}

// The shared opening of helpText() and fullHelpText(): usage, purpose and the list of commands.
QString overview()
{
    QString text = usage(Text::tr("COMMAND PORT [options]"));
    // The spaces around "or:" make it as wide as "Usage: ", so both "zemra-cli" stand in one
    // column; a translation has to keep that match itself.
    text += Text::tr("  or:  zemra-cli help [COMMAND]") + QLatin1Char('\n');
    text += QLatin1Char('\n') +
            wrapped(Text::tr("Finds, reads, logs, configures and arms a ZEMRA position-sensor "
                             "interface device (ЗЕМРА-А, ЗЕМРА-Б) as the Modbus RTU master on "
                             "the serial port PORT (ttyUSB0 or /dev/ttyUSB0), 8 data bits, no "
                             "flow control. Without a display, over ssh, from scripts."),
                    0);
    text += QLatin1Char('\n') + Text::tr("Commands:") + QLatin1Char('\n');
    // Summaries go through Text::tr() and not translated(), so a %1 in one would be printed as it
    // stands.
    for (const CommandEntry &command : commands())
        text += optionLine(QLatin1String(command.name), Text::tr(command.summary));
    return text;
}

QString programOptions()
{
    QString text;
    text += optionLine(QStringLiteral("-h, --help"), Text::tr("print this text and exit"));
    text += optionLine(QStringLiteral("    --help-all"),
                       Text::tr("print the help of every command and exit"));
    text += optionLine(QStringLiteral("    --version"), Text::tr("print the version and exit"));
    return text;
}

// Reuses the option layout, with the status number in place of the synopsis.
QString exitStatuses()
{
    QString text = Text::tr("Exit status:") + QLatin1Char('\n');
    text += optionLine(QStringLiteral("0"), Text::tr("done: found, read, confirmed, armed; watch: "
                                                     "at least one answer"));
    text += optionLine(QStringLiteral("1"), Text::tr("the device did not answer or was not found"));
    text += optionLine(QStringLiteral("2"), Text::tr("usage: unknown command or option, or a "
                                                     "value that is not allowed; report: the "
                                                     "CSV is not one of watch or monitor, or "
                                                     "mostly unreadable; monitor: a --device "
                                                     "profile that cannot be read or holds a "
                                                     "mistake"));
    text += optionLine(QStringLiteral("3"),
                       Text::tr("the port could not be used: missing, permission denied (join "
                                "the dialout group), busy, gone, or it refuses the speed, parity "
                                "or stop bits; scan skips a speed the port refuses, and ends so "
                                "only when it found nothing"));
    text += optionLine(QStringLiteral("4"),
                       Text::tr("an output failed: a file or stdout could not be written, or the "
                                "MQTT broker refused the user name, password or certificate; "
                                "watch and monitor go on to the end and their summary counts "
                                "what was not written; report: the report could not be written"));
    text += optionLine(QStringLiteral("130"),
                       Text::tr("interrupted by Ctrl+C (SIGINT), after the summary of what was "
                                "done"));
    return text;
}

QString examplesOf(Command command)
{
    QString text;
    for (const Example &example : examples()) {
        if (example.command != command)
            continue;
        text += wrapped(Text::tr(example.help), 2);
        // Added without wrapped(), which would break a long command line and spoil it for copying.
        text += QStringLiteral("    ") + QLatin1String(example.commandLine) + QLatin1Char('\n');
    }
    return text;
}

// One command: its description, options and examples; headed by its usage line or, in the
// whole help, by its name.
QString commandPart(Command command, const QString &heading)
{
    const CommandEntry &entry = commandEntry(command);
    QString text = heading + QLatin1Char('\n');
    text += wrapped(translated(entry.description), 2) + QLatin1Char('\n');
    text += Text::tr("Options of %1:").arg(QLatin1String(entry.name)) + QLatin1Char('\n');
    for (const CommandOption &row : commandOptions()) {
        if (row.command != command)
            continue;
        // The row says that the command takes the option and perhaps how; name and value come from
        // the general entry, whose help also fills in where the row has none.
        const OptionEntry &option = optionSpec(row.option);
        text += optionLine(optionSynopsis(option), translated(row.help ? row.help : option.help));
    }
    text += QLatin1Char('\n') + Text::tr("Examples of %1:").arg(QLatin1String(entry.name)) +
            QLatin1Char('\n');
    return text + examplesOf(command);
}

// What --mqtt publishes, for the commands that take it.
QString mqttNote()
{
    return Text::tr("MQTT (watch and monitor, --mqtt URL):") + QLatin1Char('\n') +
           wrapped(Text::tr("Each device is /devices/ID with a retained meta, JSON with the "
                            "driver, a title in English and Russian and the availability "
                            "topic. Its values are /devices/ID/controls/NAME: absolute, "
                            "relative, reference (the last reference mark), "
                            "reference_captured (0 or 1, ЗЕМРА-А), errors (failed reads of "
                            "this run) and turnaround (ms, one decimal), each with a retained "
                            "JSON meta at .../NAME/meta; every value is retained. While reads "
                            "of a device fail, .../NAME/meta/error holds r; an empty message "
                            "clears it when the device answers again."),
                   2) +
           wrapped(Text::tr("/zemra/BUS/online (BUS: the --mqtt-id or the port's name, e.g. "
                            "ttyUSB0) is 1 while zemra-cli publishes and 0 once it has ended "
                            "or its connection died: the broker sends that last will, "
                            "retained."),
                   2) +
           wrapped(Text::tr("Polling never waits for the broker: one that is absent at start, "
                            "restarts or cannot be reached costs no poll. Only the latest value "
                            "of each control waits, and goes out with every meta once the "
                            "connection is back; the connection is retried after 1 s, then up "
                            "to every 30 s, and stderr gets one line when it is lost and one "
                            "when it is back. A broker that refuses the user name or password, "
                            "or a certificate that does not verify, ends the run at start with "
                            "exit status 4."),
                   2);
}

// Kept by hand: it must name the same commands that have the broker options in commandOptionRows,
// or a command would show those options without the note that explains them.
bool takesMqtt(Command command)
{
    return command == Command::Watch || command == Command::Monitor;
}

QString messagesNote()
{
    return wrapped(Text::tr("Results go to stdout; messages, failures and progress go to "
                            "stderr. Under a Russian locale (LANG=ru_RU.UTF-8) the messages and "
                            "the help are in Russian; CSV, JSON and key=value output stay the "
                            "same for scripts."),
                   0);
}

} // namespace

QString helpText()
{
    return overview() + QLatin1Char('\n') +
           wrapped(Text::tr("'zemra-cli COMMAND --help' or 'zemra-cli help COMMAND' shows the "
                            "command's options and examples."),
                   0) +
           QLatin1Char('\n') + programOptions() + QLatin1Char('\n') + messagesNote() +
           QLatin1Char('\n') + exitStatuses();
}

QString commandHelpText(Command command)
{
    const QString name = QLatin1String(commandEntry(command).name);
    // Report reads a CSV and not a serial port, so it has its own usage line.
    const QString synopsis = command == Command::Report
                                 ? Text::tr("%1 LOG.csv -o REPORT.html").arg(name)
                                 : Text::tr("%1 PORT [options]").arg(name);
    return usage(synopsis) + QLatin1Char('\n') +
           commandPart(command,
                       Text::tr("%1: %2").arg(name, Text::tr(commandEntry(command).summary))) +
           (takesMqtt(command) ? QLatin1Char('\n') + mqttNote() : QString()) + QLatin1Char('\n') +
           exitStatuses();
}

// The MQTT note, messages and exit statuses come once at the end, not after each command as in
// commandHelpText().
QString fullHelpText()
{
    QString text = overview() + QLatin1Char('\n') + programOptions();
    // "Command scan:" and the like: zemra-cli(1) has a subsection for each.
    for (const CommandEntry &command : commands())
        text +=
            QLatin1Char('\n') +
            commandPart(command.command, Text::tr("Command %1:").arg(QLatin1String(command.name)));
    return text + QLatin1Char('\n') + mqttNote() + QLatin1Char('\n') + messagesNote() +
           QLatin1Char('\n') + exitStatuses();
}

// Picks the text for what the parser found; helpCommand is read for Help::Command alone.
QString helpText(const ParseResult &parsed)
{
    switch (parsed.help) {
    case Help::Command:
        return commandHelpText(parsed.helpCommand);
    case Help::All:
        return fullHelpText();
    // Both fall through to the list of commands, so a result that asks for no help still gets a
    // usable text.
    case Help::Commands:
    case Help::None:
        break;
    }
    return helpText();
}

} // namespace cli
