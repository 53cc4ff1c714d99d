#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT (a shutdown, a session or terminal that closes, Ctrl+C) turned into a Qt
// signal on the main thread, so that the program can run its usual closing (the vault scrambled back,
// the work file wiped) before it ends. The system's handler only writes the signal's number into a
// socket pair that the event loop watches. While the object lives none of the three ends the program,
// a second one during the closing included: each arrives as received() again, and what to do with it is
// the receiver's. One object at a time; its end restores the handlers that were there before.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the signals could not be taken over (another object has them, or the system refused).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    int m_readFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[3] = {};
};
