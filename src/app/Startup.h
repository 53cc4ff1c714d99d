#pragma once

class QApplication;

// The program's entry: choose the application folder, read the settings and show the login window.
// Everything after that happens in the windows' handlers, until no window is left.
namespace Startup {

// Returns false when the program cannot start; the user has been told why.
bool main(QApplication& app);

} // namespace Startup
