#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;
class SessionEndFilter;

// SIGTERM, SIGHUP and SIGINT (a shutdown, a session or terminal that closes, Ctrl+C) turned into a Qt
// signal on the main thread, so that the program can run its usual closing (the vault scrambled back,
// the work file wiped) before it ends. The system's handler only writes the signal's number into a
// socket pair that the event loop watches. While the object lives none of the three ends the program,
// a second one during the closing included: each arrives as received() again, and what to do with it is
// the receiver's. One object at a time; its end restores the handlers that were there before.
//
// On Windows (TerminationSignalsWindows.cpp) the same ends arrive otherwise: a logout or shutdown as
// WM_QUERYENDSESSION / WM_ENDSESSION to the program's windows, and a console's Ctrl+C, Ctrl+Break or
// close as a console control event. Each comes as received(SIGTERM) or received(SIGINT), and Windows is
// held back (a few seconds at most, as long as it allows) until the receiver has ended the program.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the signals could not be taken over (another object has them, or the system refused).
    bool isActive() const;

signals:
    void received(int signalNumber);

private:
#ifdef Q_OS_WIN
    friend class SessionEndFilter;
    SessionEndFilter* m_filter = nullptr;
#else
    void readPending();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
#endif
};
