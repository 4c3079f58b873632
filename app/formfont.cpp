#include "app/formfont.h"

#include <QApplication>
#include <QFont>

namespace {
constexpr qreal formPointSize = 8;
}

void useFormFont()
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > formPointSize) {
        font.setPointSizeF(formPointSize);
        QApplication::setFont(font);
    }
}
