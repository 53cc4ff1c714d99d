#pragma once

class QApplication;

// The program's frame: the application folder, the settings and the rule that the program ends when no
// window is loaded. The caller then shows the first window; everything after that happens in the
// windows' handlers, until no window is left.
namespace Startup {

// Returns false when the program cannot start; the user has been told why.
bool main(QApplication& app);

} // namespace Startup
