/*
 * Prepares platform and font, then runs the window.
 */
#include "app/formfont.h"
#include "app/mainwindow.h"
#include "app/openglintegration.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    skipOpenGlIntegration();
    QApplication app(argc, argv);
    useFormFont();
    // Declared after app, so destroyed before it.
    MainWindow window;
    window.show();
    return app.exec();
}
