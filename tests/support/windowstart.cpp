#include "windowstart.h"

#include "app/openglintegration.h"

#include <QApplication>
#include <QByteArray>

namespace zemra_test {

void prepareWindowToolkit(Dpi dpi)
{
    // Set but empty counts as unset, as it does for the toolkit itself.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    skipOpenGlIntegration();
    if (dpi == Dpi::Fixed96)
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);
}

} // namespace zemra_test
