#pragma once

class QApplication;

// What happens between the frame's start and the first window: a vault that a run which was never
// closed left in the work file is offered back to its vault file, and the end of the session by a
// signal (a logout, a shutdown, Ctrl+C) is made to close an open vault the usual way.
namespace ProgramStart {

// Returns false when the program cannot start; the user has been told why.
bool run(QApplication& app);

// Puts back, after asking, a vault that an earlier run left in the work file.
void offerUnclosedVault();

// From now on SIGTERM, SIGHUP and SIGINT end the program through endSession().
void endSessionOnSignals(QApplication& app);

// Closes whatever is open as the program is ended from outside: modal windows first, then the vault
// through the closing sequence, without asking anything; the program then ends.
void endSession();

} // namespace ProgramStart
