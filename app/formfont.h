#pragma once

#include <QString>

// The window's pieces sit at fixed pixel positions sized for a narrow 8-point dialog font; the
// wider sans fonts of Linux desktops would cut its texts, the model's letter among them.
// Sets the application font to the narrow family the form is fitted to, at that size, or,
// when that family is not installed, keeps the desktop's family at no more than that size.
// Call after creating the application.
void useFormFont();

// The family and size useFormFont chooses when the family is installed.
QString formFontFamily();
qreal formFontPointSize();
