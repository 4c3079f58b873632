#pragma once

// The window paints with the raster engine only, yet the xcb platform loads its OpenGL
// integration at start-up: the GPU's driver on a desktop, Mesa's llvmpipe (over 40 MB of
// libLLVM) on a machine without one. Turns that integration off, unless the user has chosen
// one in QT_XCB_GL_INTEGRATION. Call before the application object is created.
void skipOpenGlIntegration();
