#pragma once

// The translation context of zemra-cli's texts: Text::tr("...") in code, and
// QT_TRANSLATE_NOOP("zemra_cli", "...") in tables, translated where they are shown.
// cli/translations/zemra-cli_ru.ts holds the Russian; scripts/update-translations refreshes it.

#include <QCoreApplication>

namespace cli {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(zemra_cli)
};

} // namespace cli
