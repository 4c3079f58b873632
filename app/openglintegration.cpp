#include "app/openglintegration.h"

#include <QByteArray>

void skipOpenGlIntegration()
{
    // Set but empty counts as unset, as it does for the platform plugin itself.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
}
