#pragma once

// The translation context of zemra-sim's texts: Text::tr("...").toStdString() in code, and
// QT_TRANSLATE_NOOP("zemra_sim", "...") in tables, translated where they are shown.
// sim/translations/zemra-sim_ru.ts holds the Russian; scripts/update-translations refreshes
// it. The event lines on stdout stay English: tests and scripts read them.

#include <QCoreApplication>

namespace zsim {

struct Text
{
    Q_DECLARE_TR_FUNCTIONS(zemra_sim)
};

} // namespace zsim
