// zemra-cli: the window's command-line companion. See helpText() in options.cpp.

#include "commands.h"
#include "options.h"
#include "zemra_version.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zemra-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEMRA_VERSION));

    const cli::ParseResult parsed = cli::parseCommandLine(QCoreApplication::arguments());
    if (parsed.help) {
        std::fputs(cli::helpText().toUtf8().constData(), stdout);
        return cli::ExitOk;
    }
    if (parsed.version) {
        std::fputs("zemra-cli (zemra-modbus) " ZEMRA_VERSION "\n", stdout);
        return cli::ExitOk;
    }
    if (!parsed.options) {
        cli::tell(parsed.error);
        std::fputs("Try 'zemra-cli --help'.\n", stderr);
        return cli::ExitUsage;
    }
    cli::watchForStop();
    return cli::runCommand(*parsed.options);
}
