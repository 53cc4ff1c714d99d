#pragma once

#include <QPointer>

#include <memory>

class LoginWindow;
class QApplication;
class SingleInstance;

// The program from its start to its end. The start sets up the frame (the application folder, the settings,
// one running copy, the rule that the program ends when no window is loaded), offers back the vaults that
// runs which were never closed left behind, and shows the login window; everything after that happens in
// the windows' handlers, until no window is left. The end of the session from outside (a logout, a shutdown,
// Ctrl+C) closes an open vault the usual way.
class Program
{
public:
    explicit Program(QApplication& app);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Returns false when the program cannot start; the user has been told why.
    bool start();

    // From now on SIGTERM, SIGHUP and SIGINT end the program through endSession().
    void endSessionOnSignals();
    // Closes whatever is open as the program is ended from outside: modal windows first, then the vault
    // through the closing sequence, without asking anything; the program then ends.
    void endSession();

private:
    bool startFrame();
    void closeOpenWindows();

    QApplication& m_app;
    // Held until the program ends, the closing sequence's wait included.
    std::unique_ptr<SingleInstance> m_runningInstance;
    QPointer<LoginWindow> m_login; // until it unloads, at the login or at its own close
    // The program is being ended from outside; from then on, nothing new is shown.
    bool m_ending = false;
};
