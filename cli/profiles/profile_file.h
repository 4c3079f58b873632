#pragma once

// A profile file read into a Profile, every mistake in it named by file, line and field.
// The format (TOML) is in docs/development.md, "Device profiles".

#include "cli/profiles/profile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cli {

struct ProfileLoad
{
    std::optional<Profile> profile;
    QString error; // "FILE:LINE: FIELD: what is wrong", when there is no profile
};

ProfileLoad loadProfile(const QString &path);
// The same from text already read, named `file` in its messages.
ProfileLoad parseProfile(const QByteArray &text, const QString &file);

} // namespace cli
