#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

// The only thing the handler touches; -1 while no object is active.
volatile sig_atomic_t writeFd = -1;

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // Non-blocking: with the pair full a signal is already waiting to be read, and the handler must never wait.
    [[maybe_unused]] const ssize_t written = ::write(writeFd, &number, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (writeFd >= 0) {
        qWarning("TerminationSignals: the termination signals are already taken over");
        return;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        qWarning("TerminationSignals: no socket pair: %s", qPrintable(qt_error_string(errno)));
        return;
    }
    m_readFd = pair[0];
    writeFd = pair[1];
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    ::sigemptyset(&action.sa_mask);
    // A signal in the middle of a file write must not make the write fail.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        ::sigaction(Handled[i], &action, &m_previous[i]);
}

bool TerminationSignals::isActive() const
{
    return m_notifier != nullptr;
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < 3; ++i)
        ::sigaction(Handled[i], &m_previous[i], nullptr);
    const int fd = writeFd;
    writeFd = -1;
    ::close(fd);
    delete m_notifier;
    ::close(m_readFd);
}

void TerminationSignals::readPending()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t got = ::read(m_readFd, numbers, sizeof numbers);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers[i]);
    }
}
