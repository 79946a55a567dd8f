#pragma once

namespace window {

// Roles for assistive tools where Qt's default does not fit: Form1 is a window (AT-SPI
// "frame", named by its caption), not a plain client area, and Picture1 is a chart, not a bare
// frame. Installed once; Form1 calls it from its constructor.
void InstallAccessibleRoles();

}  // namespace window
