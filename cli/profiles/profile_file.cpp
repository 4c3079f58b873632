/*
 * Reads a profile's text into a Profile, or into one line that says where it is wrong. loadProfile
 * fetches the bytes and parseProfile parses them; readProfile then walks the root table, with
 * readField making each field. The fields are compared with one another while still in file order,
 * then sorted. Errors travel as exceptions up to parseProfile, which turns syntax errors and
 * FieldErrors into text.
 */
#include "cli/profiles/profile_file.h"

#include "cli/common/text.h"
#include "cli/profiles/field_reader.h"
#include "cli/profiles/toml_fields.h"

#include <QFile>

#include <algorithm>
#include <sstream>

namespace cli {

namespace {

// Each side is a half-open span of one table. Address 10 with width 2 covers 10 and 11, so it
// meets a field at 11 (10 < 12 and 11 < 12) but not one at 12.
bool sameRegisters(const Field &a, const Field &b)
{
    return a.kind == b.kind && a.address < b.address + b.width() &&
           b.address < a.address + a.width();
}

// Two bit fields of one register share nothing when their bits do not meet.
bool overlap(const Field &a, const Field &b)
{
    if (!sameRegisters(a, b))
        return false;
    if (a.type != DataType::Bit || b.type != DataType::Bit)
        return true;
    // Both ends are inclusive: bits 0-3 and 4-7 do not meet, since 4 <= 3 is false, while 0-4 and
    // 4-7 share bit 4.
    return a.firstBit <= b.lastBit && b.firstBit <= a.lastBit;
}

// Each value against those named before it: the later one is the mistake.
void checkFields(const QVector<Field> &fields, const toml::value &entries)
{
    const auto &array = entries.as_array();
    for (int j = 0; j < fields.size(); ++j) {
        // The entry is found by the field's index, which holds only while the fields are in file
        // order.
        const toml::value &entry = array[static_cast<std::size_t>(j)];
        for (int i = 0; i < j; ++i) {
            if (fields[i].name == fields[j].name)
                fail(*find(entry, "name"), "name",
                     Text::tr("\"%1\" is named at line %2 already")
                         .arg(fields[j].name)
                         .arg(fields[i].line));
            if (overlap(fields[i], fields[j]))
                fail(*find(entry, "address"), "address",
                     Text::tr("\"%1\" overlaps \"%2\" of line %3")
                         .arg(fields[j].name, fields[i].name)
                         .arg(fields[i].line));
        }
    }
}

QVector<Field> readFields(const toml::value &root)
{
    const toml::value &entries = required(root, "fields");
    // The type is tested first, as as_array() throws on anything but an array. An empty list is
    // refused too, so a loaded profile has at least one field.
    if (!entries.is_array() || entries.as_array().empty())
        fail(entries, "fields", Text::tr("expected an array of tables, [[fields]]"));
    QVector<Field> fields;
    for (const toml::value &entry : entries.as_array())
        fields.append(readField(entry));
    // Must stay ahead of the sort, which breaks the match between fields and entries.
    checkFields(fields, entries);
    std::stable_sort(fields.begin(), fields.end(), [](const Field &a, const Field &b) {
        // Kinds sort in the order RegisterKind declares them, so moving its members changes the
        // order of the fields.
        return std::tie(a.kind, a.address, a.firstBit) < std::tie(b.kind, b.address, b.firstBit);
    });
    return fields;
}

Profile readProfile(const toml::value &root, const QString &file)
{
    checkKeys(root, {"name", "title", "fields"});
    Profile profile;
    profile.file = file;
    profile.name = optionalString(root, "name").value_or(QString());
    profile.title = readTitle(root, "title");
    profile.fields = readFields(root);
    return profile;
}

// The last two texts go in through one arg() call, so a "%1" inside the field's name is not taken
// for a placeholder.
QString message(const QString &file, int line, const QString &field, const QString &text)
{
    return QStringLiteral("%1:%2: %3: %4").arg(file).arg(line).arg(field, text);
}

// toml11's first line without its own function's name: "[error] toml::parse_x: what".
QString syntaxText(const char *what)
{
    QString text = QString::fromUtf8(what).section(QLatin1Char('\n'), 0, 0);
    // The search wants a colon and a space, so the "::" in toml::parse_x does not match and the
    // cut falls after the whole name.
    const int colon = text.indexOf(QLatin1String(": "));
    return colon < 0 ? text : text.mid(colon + 2);
}

} // namespace

ProfileLoad parseProfile(const QByteArray &text, const QString &file)
{
    ProfileLoad load;
    try {
        std::istringstream in(text.toStdString());
        const toml::value root = toml::parse(in, file.toStdString());
        // Assigned only once everything has been read: when a FieldError is thrown on the way, the
        // profile stays empty and the error alone is set.
        load.profile = readProfile(root, file);
    } catch (const toml::syntax_error &error) {
        load.error = message(file, static_cast<int>(error.location().line()),
                             QStringLiteral("TOML"), syntaxText(error.what()));
    } catch (const FieldError &error) {
        load.error = message(file, error.line, error.field, error.text);
    }
    return load;
}

ProfileLoad loadProfile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ProfileLoad load;
        load.error = Text::tr("%1: the profile cannot be read: %2").arg(path, file.errorString());
        return load;
    }
    // The path doubles as the file name in the messages.
    return parseProfile(file.readAll(), path);
}

} // namespace cli
