#include "app/formfont.h"
#include "app/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    useFormFont();
    MainWindow window;
    window.show();
    return app.exec();
}
