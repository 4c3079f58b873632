#include "i18n/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

namespace i18n {

bool installTranslation(const QString &program)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    // The build puts the programs and translations/ in its top folder; an installed program
    // finds them under the data folder, the same way up from the program's folder wherever
    // the package was installed.
    const QStringList folders = {
        programDir.filePath(QStringLiteral("translations")),
        programDir.filePath(QStringLiteral(ZEMRA_TRANSLATIONS_FROM_BINDIR))};
    auto *translator = new QTranslator(QCoreApplication::instance());
    for (const QString &folder : folders) {
        if (translator->load(QLocale::system(), program, QStringLiteral("_"), folder))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

} // namespace i18n
