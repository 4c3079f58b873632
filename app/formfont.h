#pragma once

// The window's pieces sit at fixed pixel positions sized for an 8-point dialog font; the
// larger default fonts of Linux desktops would clip its two-line Russian captions. Lowers
// the application font to that size when it is larger. Call after creating the application.
void useFormFont();
