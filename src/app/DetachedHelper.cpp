#include "DetachedHelper.h"

#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// What the watcher sends back: one record, written at once.
struct Report
{
    int state;
    int value;
};

// Everything below runs between fork() and exec() of a process whose parent has threads: only
// async-signal-safe calls, on data made before the fork.

void writeReport(int fd, DetachedHelper::Outcome::State state, int value)
{
    const Report report {int(state), value};
    while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) { }
}

// Handlers of this program (the termination signals) must not run in the children, and a signal ignored
// or blocked here must not stay so in the browser.
void resetSignals()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action = {};
        if (::sigaction(signal, nullptr, &action) != 0)
            continue;
        if (action.sa_handler != SIG_DFL) {
            struct sigaction plain = {};
            plain.sa_handler = SIG_DFL;
            ::sigaction(signal, &plain, nullptr);
        }
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void closeFrom(int first, int highest)
{
    if (::close_range(unsigned(first), ~0U, 0) == 0)
        return;
    for (int fd = first; fd <= highest; ++fd)
        ::close(fd);
}

int waitFor(pid_t pid, int* status)
{
    int result;
    while ((result = ::waitpid(pid, status, 0)) < 0 && errno == EINTR) { }
    return result;
}

[[noreturn]] void watch(char* const* argv, int reportFd, int nullFd, int highestFd)
{
    using State = DetachedHelper::Outcome::State;
    // The report goes out on descriptor 3, the helper reads nothing; every other file is closed. Both
    // are moved out of the way first, in case this program was started with standard files closed.
    reportFd = ::fcntl(reportFd, F_DUPFD, 10);
    nullFd = nullFd >= 0 ? ::fcntl(nullFd, F_DUPFD, 10) : -1;
    if (nullFd >= 0)
        ::dup2(nullFd, STDIN_FILENO);
    ::dup2(reportFd, 3);
    reportFd = 3;
    closeFrom(4, highestFd);
    // The watcher may outlive this program; its report then has no reader.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    // Closed by a successful exec; carries the error number when exec fails.
    int execCheck[2];
    if (::pipe2(execCheck, O_CLOEXEC) != 0) {
        writeReport(reportFd, State::NotStarted, errno);
        ::_exit(0);
    }
    const pid_t helper = ::fork();
    if (helper < 0) {
        writeReport(reportFd, State::NotStarted, errno);
        ::_exit(0);
    }
    if (helper == 0) {
        ::close(reportFd);
        ::close(execCheck[0]);
        struct sigaction plain = {};
        plain.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &plain, nullptr);
        ::execve(argv[0], argv, environ);
        const int error = errno;
        while (::write(execCheck[1], &error, sizeof error) < 0 && errno == EINTR) { }
        ::_exit(127);
    }
    ::close(execCheck[1]);
    int execError = 0;
    ssize_t got;
    while ((got = ::read(execCheck[0], &execError, sizeof execError)) < 0 && errno == EINTR) { }
    int status = 0;
    waitFor(helper, &status);
    if (got == sizeof execError)
        writeReport(reportFd, State::NotStarted, execError);
    else if (WIFSIGNALED(status))
        writeReport(reportFd, State::Killed, WTERMSIG(status));
    else
        writeReport(reportFd, State::Exited, WEXITSTATUS(status));
    ::_exit(0);
}

// The watcher's report, awaited by the event loop: the first of the report, the watcher's end without
// one, and the end of the wait decides. Owned by the caller's context, so that nothing is called once
// that is gone; the pipe is closed with it.
class ReportReader : public QObject
{
public:
    ReportReader(
        int fd, int launcherStatus, std::chrono::milliseconds wait, QObject* context, DetachedHelper::Finished finished)
        : QObject(context)
        , m_fd(fd)
        , m_launcherStatus(launcherStatus)
        , m_finished(std::move(finished))
        , m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, &ReportReader::read);
        m_timer.setSingleShot(true);
        m_timer.callOnTimeout(this, [this] { finish({DetachedHelper::Outcome::State::StillRunning, 0, 0}); });
        m_timer.start(wait);
    }
    ~ReportReader() override { ::close(m_fd); }

private:
    void read()
    {
        Report received = {};
        ssize_t got;
        while ((got = ::read(m_fd, &received, sizeof received)) < 0 && errno == EINTR) { }
        if (got < 0 && errno == EAGAIN)
            return;
        DetachedHelper::Outcome outcome;
        if (got == sizeof received) {
            outcome.state = DetachedHelper::Outcome::State(received.state);
            if (outcome.state == DetachedHelper::Outcome::State::NotStarted)
                outcome.error = received.value;
            else
                outcome.code = received.value;
        } else {
            // The watcher ended without a word: it could not be started.
            outcome.state = DetachedHelper::Outcome::State::NotStarted;
            outcome.error = WIFEXITED(m_launcherStatus) && WEXITSTATUS(m_launcherStatus) != 0 ? EAGAIN : EIO;
        }
        finish(outcome);
    }

    void finish(const DetachedHelper::Outcome& outcome)
    {
        m_notifier.setEnabled(false);
        m_timer.stop();
        const DetachedHelper::Finished finished = std::move(m_finished);
        deleteLater();
        if (finished)
            finished(outcome);
    }

    int m_fd;
    int m_launcherStatus;
    DetachedHelper::Finished m_finished;
    QSocketNotifier m_notifier;
    QTimer m_timer;
};

// An outcome known before anything ran, handed over from the event loop like every other.
void finishLater(QObject* context, DetachedHelper::Finished finished, const DetachedHelper::Outcome& outcome)
{
    QTimer::singleShot(0, context, [finished = std::move(finished), outcome] { finished(outcome); });
}

} // namespace

void DetachedHelper::start(const QString& program,
                           const QStringList& arguments,
                           std::chrono::milliseconds wait,
                           QObject* context,
                           Finished finished)
{
    Outcome outcome;
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        outcome.error = ENOENT;
        return finishLater(context, std::move(finished), outcome);
    }
    QList<QByteArray> strings {QFile::encodeName(path)};
    for (const QString& argument : arguments)
        strings.append(argument.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& string : strings)
        argv.push_back(string.data());
    argv.push_back(nullptr);

    struct rlimit files = {};
    const int highestFd = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? int(std::min<rlim_t>(files.rlim_cur, 65536)) - 1
        : 65535;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        outcome.error = errno;
        return finishLater(context, std::move(finished), outcome);
    }
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t first = ::fork();
    if (first == 0) {
        resetSignals();
        // A session of its own: a terminal that closes, or this program's end, reaches neither the
        // helper nor the browser.
        ::setsid();
        const pid_t watcher = ::fork();
        if (watcher == 0)
            watch(argv.data(), report[1], nullFd, highestFd);
        // Leaving at once hands the watcher to the system, which reaps it.
        ::_exit(watcher < 0 ? 1 : 0);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (nullFd >= 0)
        ::close(nullFd);
    if (first < 0) {
        ::close(report[0]);
        outcome.error = forkError;
        return finishLater(context, std::move(finished), outcome);
    }
    // The first child only starts the watcher and leaves: this wait is over at once.
    int status = 0;
    waitFor(first, &status);
    ::fcntl(report[0], F_SETFL, ::fcntl(report[0], F_GETFL) | O_NONBLOCK);
    new ReportReader(report[0], status, wait, context, std::move(finished));
}
