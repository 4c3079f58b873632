#pragma once

#include <QtTest>

namespace zemra_test {

// Whether this run is a CI run, where every test must actually run.
inline bool prerequisitesRequired()
{
    const QByteArray ci = qgetenv("CI");
    return !ci.isEmpty() && ci != "0" && ci.toLower() != "false";
}

} // namespace zemra_test

// Skips the calling test function for a missing prerequisite (root, virtual ports, the
// simulator, a peer tool, a display). A developer's run without it stays useful; under CI
// (CI=true) the same skip would hide that nothing was tested, so it fails instead.
#define ZEMRA_REQUIRE(condition, reason)                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            if (zemra_test::prerequisitesRequired())                                               \
                QFAIL(qPrintable(QStringLiteral("missing prerequisite under CI: ") + (reason)));   \
            QSKIP(qPrintable(reason));                                                             \
        }                                                                                          \
    } while (false)
