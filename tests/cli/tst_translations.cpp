// The Russian of zemra-cli and zemra-sim: every text of the programs translated, each
// translation carrying the same placeholders (%1, %2...) as its English, so that no message
// comes out half English or with a value missing; and zemra-practice's help, a script's,
// in Russian under a Russian locale, with every option of the English.

#include "childprogram.h"
#include "prerequisite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

#include <set>

namespace {

struct Message
{
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or ""
};

QVector<Message> readTs(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    QVector<Message> messages;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("message"))
            messages.append(Message());
        else if (xml.name() == QLatin1String("source"))
            messages.last().source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
            messages.last().translation = xml.readElementText();
        }
    }
    if (xml.hasError())
        error = xml.errorString();
    return messages;
}

// %L1 is %1 in the locale's own digits (a decimal comma in Russian).
std::set<QString> placeholders(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("%L?(\\d)"));
    std::set<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(1));
    return found;
}

// The help of a program (a script, native in every build) under a locale.
QString helpUnder(const QString &program, const QString &lang)
{
    const Run run = runNative(program, {QStringLiteral("--help")}, 30000,
                              programEnvironment({QStringLiteral("LANG=") + lang}));
    return run.exitCode == 0 ? run.out : QString();
}

std::set<QString> optionsNamed(const QString &help)
{
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    std::set<QString> found;
    for (auto it = option.globalMatch(help); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void complete_data();
    void complete();
    void practiceHelp();
};

void TestTranslations::complete_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("zemra-cli") << QStringLiteral(ZEMRA_SOURCE_DIR
                                                 "/cli/translations/zemra-cli_ru.ts");
    QTest::newRow("zemra-sim") << QStringLiteral(ZEMRA_SOURCE_DIR
                                                 "/sim/translations/zemra-sim_ru.ts");
}

void TestTranslations::complete()
{
    QFETCH(QString, path);
    QString error;
    const QVector<Message> messages = readTs(path, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(messages.size() > 20);
    QStringList faults;
    for (const Message &m : messages) {
        if (!m.type.isEmpty() || m.translation.trimmed().isEmpty())
            faults << QStringLiteral("not translated (%1): %2").arg(m.type, m.source.left(60));
        else if (placeholders(m.source) != placeholders(m.translation))
            faults << QStringLiteral("placeholders differ: %1").arg(m.source.left(60));
        else if (m.source.endsWith(QLatin1Char('\n')) != m.translation.endsWith(QLatin1Char('\n')))
            faults << QStringLiteral("line end differs: %1").arg(m.source.left(60));
    }
    QVERIFY2(
        faults.isEmpty(),
        qPrintable(
            QStringLiteral("%1 (run scripts/update-translations, then translate):\n").arg(path) +
            faults.join(QLatin1Char('\n'))));
}

void TestTranslations::practiceHelp()
{
    const QString practice = QStringLiteral(ZEMRA_PRACTICE);
    // A build without the simulator takes the one beside ZEMRA_SIM_EXECUTABLE, or has none.
    ZEMRA_REQUIRE(QFileInfo(practice).isExecutable(),
                  practice.isEmpty()
                      ? QStringLiteral("no zemra-practice: no simulator in this build, and no "
                                       "ZEMRA_SIM_EXECUTABLE")
                      : QStringLiteral("no %1").arg(practice));
    const QString english = helpUnder(practice, QStringLiteral("C.UTF-8"));
    const QString russian = helpUnder(practice, QStringLiteral("ru_RU.UTF-8"));
    QVERIFY2(english.startsWith(QLatin1String("Usage: zemra-practice")), qPrintable(english));
    QVERIFY2(russian.startsWith(QStringLiteral("Использование: zemra-practice")),
             qPrintable(russian));
    // Every line that says something says it in Russian: the options' own lines included.
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    for (const QString &line : russian.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        QVERIFY2(line.contains(cyrillic), qPrintable(line));
    QCOMPARE(optionsNamed(russian), optionsNamed(english));
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
