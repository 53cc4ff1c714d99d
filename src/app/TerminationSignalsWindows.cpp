#include "TerminationSignals.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QPointer>
#include <QThread>

#include <atomic>

#include <windows.h>

namespace {

// How long Windows is held back: it ends a program that takes longer than about five seconds anyway.
constexpr int EndingWait = 4500;

std::atomic<TerminationSignals*> activeObject {nullptr};
// Set once the program has been told to quit, or the object is gone; the console handler waits on it.
HANDLE finishedEvent = nullptr;

} // namespace

// Watches the program's windows for the end of the session, and the program for the moment it quits.
class SessionEndFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit SessionEndFilter(TerminationSignals* owner)
        : m_owner(owner)
    {
    }

    // Once: Windows sends the query and the end to every top-level window of the program.
    void start(int signalNumber)
    {
        if (m_started)
            return;
        m_started = true;
        emit m_owner->received(signalNumber);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        if (eventType != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            // The closing starts now, while Windows asks the other programs, so that the open vault is
            // put back by the time the session ends.
            start(SIGTERM);
            *result = TRUE;
            return true;
        }
        if (msg->message == WM_ENDSESSION) {
            // Windows may end the process as soon as this returns: the closing is finished here.
            if (msg->wParam) {
                start(SIGTERM);
                const QDeadlineTimer deadline(EndingWait);
                while (!m_quitting && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            *result = 0;
            return true;
        }
        return false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            finish();
        return false;
    }

    void finish()
    {
        m_quitting = true;
        if (finishedEvent)
            ::SetEvent(finishedEvent);
    }

private:
    TerminationSignals* m_owner;
    bool m_started = false;
    bool m_quitting = false;
};

namespace {

// Runs on a thread of its own that Windows starts for the event.
BOOL WINAPI onConsoleEvent(DWORD type)
{
    TerminationSignals* object = activeObject.load();
    if (!object)
        return FALSE;
    const int signalNumber = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    QMetaObject::invokeMethod(
        object, [object, signalNumber] { emit object->received(signalNumber); }, Qt::QueuedConnection);
    // The console's close, a logout and a shutdown end the process when this returns: wait for the
    // program to finish its closing first.
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
        if (finishedEvent)
            ::WaitForSingleObject(finishedEvent, EndingWait);
    }
    return TRUE;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    TerminationSignals* none = nullptr;
    if (!activeObject.compare_exchange_strong(none, this)) {
        qWarning("TerminationSignals: the termination signals are already taken over");
        return;
    }
    finishedEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_filter = new SessionEndFilter(this);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(m_filter);
        app->installEventFilter(m_filter);
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_filter)
        return;
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    m_filter->finish();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->removeNativeEventFilter(m_filter);
        app->removeEventFilter(m_filter);
    }
    activeObject.store(nullptr);
    delete m_filter;
    // A console handler still waiting has been let go by finish(); the event is kept for it.
}

bool TerminationSignals::isActive() const
{
    return m_filter != nullptr;
}
