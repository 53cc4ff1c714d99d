#pragma once

// Scripts and tests run the program without a desktop to close a message box. With
// RAVLEN_MESSAGES_TO_STDERR set to "1", the messages of the start itself (no application folder, the
// lock, the settings) go to standard error, one line each, instead of the screen. Only until the first
// window is up: every later box goes to the screen, since one of them shows a password. A question is
// written there too, but still shown: only the user answers it.
class StartupMessages
{
public:
    // Reads the environment; any other value, "0" included, leaves every box on the screen.
    StartupMessages();
    // Ends at the latest when the start is over.
    ~StartupMessages();
    StartupMessages(const StartupMessages&) = delete;
    StartupMessages& operator=(const StartupMessages&) = delete;

    bool toStandardError() const { return m_active; }
    // The first window is up: boxes go to the screen from now on.
    void end();

private:
    bool m_active = false;
};
