// zemra-cli: the window's command-line companion. See help.cpp and command_table.cpp.

#include "cli/commands/commands.h"
#include "cli/common/console.h"
#include "cli/common/exit_status.h"
#include "cli/common/text.h"
#include "cli/options/options.h"
#include "i18n/translations.h"
#include "zemra_version.h"

#include <QCoreApplication>

#include <cstdio>

// Help, version and a bad command line are settled in that order, each with its own return, so a
// call that asks for help gets it even if the rest did not parse. Only a parsed set of options
// reaches runCommand, whose result becomes the exit status.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zemra-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEMRA_VERSION));
    // Installed before the first Text::tr below, which looks its translation up when called.
    i18n::installTranslation(QStringLiteral("zemra-cli"));

    const cli::ParseResult parsed = cli::parseCommandLine(QCoreApplication::arguments());
    if (parsed.help != cli::Help::None) {
        std::fputs(cli::helpText(parsed).toUtf8().constData(), stdout);
        return cli::ExitOk;
    }
    if (parsed.version) {
        std::fputs("zemra-cli (zemra-modbus) " ZEMRA_VERSION "\n", stdout);
        return cli::ExitOk;
    }
    if (!parsed.options) {
        cli::tell(parsed.error);
        std::fputs(
            (cli::Text::tr("Try 'zemra-cli --help'.") + QLatin1Char('\n')).toUtf8().constData(),
            stderr);
        return cli::ExitUsage;
    }
    cli::watchForStop();
    return cli::runCommand(*parsed.options);
}
