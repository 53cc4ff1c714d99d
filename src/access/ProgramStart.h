#pragma once

#include <QString>

class QApplication;
class QWidget;

// What happens between the frame's start and the first window: a vault that a run which was never
// closed left in the work file is offered back to its vault file (the login asks the same before it
// opens a vault), and the end of the session by a signal (a logout, a shutdown, Ctrl+C) is made to close
// an open vault the usual way.
namespace ProgramStart {

// Returns false when the program cannot start; the user has been told why.
bool run(QApplication& app);

// Puts back, after asking, a vault that an earlier run left in the work file; one that cannot go back at
// once ("Не сега", a vault file that cannot be written, no owner that vouches for it) is set aside into a
// file of its own (*setAsideNow), so that the work file is free. Returns false when the work file still
// cannot be used (another account's, unreadable, or the vault could not be moved); the user has been told.
bool offerUnclosedVault(QWidget* parent = nullptr, QString* setAsideNow = nullptr);
// Offers back the newest vault set aside for the user, other than the one just set aside.
void offerSetAsideVaults(QWidget* parent, const QString& user, const QString& except = {});

// From now on SIGTERM, SIGHUP and SIGINT end the program through endSession().
void endSessionOnSignals(QApplication& app);

// Closes whatever is open as the program is ended from outside: modal windows first, then the vault
// through the closing sequence, without asking anything; the program then ends.
void endSession();

} // namespace ProgramStart
