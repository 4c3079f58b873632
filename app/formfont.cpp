#include "app/formfont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace {
constexpr qreal FormPointSize = 8;
// Narrow enough at 8 points for every text of the form, the model letter included, with
// Cyrillic; Debian's fonts-liberation, on which the package depends.
constexpr char FormFamily[] = "Liberation Sans Narrow";
} // namespace

QString formFontFamily()
{
    return QString::fromLatin1(FormFamily);
}

qreal formFontPointSize()
{
    return FormPointSize;
}

void useFormFont()
{
    QFont font = QApplication::font();
    if (QFontDatabase().families().contains(formFontFamily())) {
        font.setFamily(formFontFamily());
        font.setPointSizeF(FormPointSize);
        QApplication::setFont(font);
    } else if (font.pointSizeF() > FormPointSize) {
        // Without it the desktop's family at that size cuts a few texts but keeps the form.
        font.setPointSizeF(FormPointSize);
        QApplication::setFont(font);
    }
}
