#pragma once

// The programs' translations: zemra-cli and zemra-sim speak the system locale's language
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, as QLocale::system() reads them) where a translation
// exists, else English.

#include <QString>

namespace i18n {

// Installs PROGRAM_<language>.qm for the system locale into the running application, from
// translations/ beside the built program or from the installed share/zemra-modbus/translations.
// False when there is none (English stays).
bool installTranslation(const QString &program);

} // namespace i18n
