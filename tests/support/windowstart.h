#pragma once

// How the tests and benches of the window start the toolkit, in one place. Call before the
// QApplication is created:
// - the offscreen platform, unless QT_QPA_PLATFORM names another (bench/compare and the
//   screenshots choose xcb on an X server of their own): the same platform whatever display
//   the shell happens to have;
// - no OpenGL integration on xcb, as the program itself starts (app/openglintegration.h);
// - with Dpi::Fixed96, 96 dpi whatever the screen says, so that the form's layout and its
//   screenshots are the same on every machine. Dpi::Screen leaves the screen's, as the
//   program has it, for a bench that measures the program as it runs.
namespace zemra_test {

enum class Dpi
{
    Screen,
    Fixed96
};

void prepareWindowToolkit(Dpi dpi);

} // namespace zemra_test
