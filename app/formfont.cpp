#include "app/formfont.h"

#include <QApplication>
#include <QFont>

namespace {
constexpr qreal FormPointSize = 8;
}

void useFormFont()
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > FormPointSize) {
        font.setPointSizeF(FormPointSize);
        QApplication::setFont(font);
    }
}
