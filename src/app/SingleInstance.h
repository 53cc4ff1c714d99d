#pragma once

#include <QString>

struct stat;

// One running copy per application folder. Two copies would share one work file: the second login
// overwrites the first one's open vault, and the first one's close then scrambles another user's
// vault into its own file.
//
// The lock is a kernel record lock on Ravlen.lock, held through one descriptor for the process's whole
// life. The kernel drops it however the process ends, so a copy that crashed leaves a free lock, never a
// stuck one, and "held" means exactly that another process holds it. Record locks (unlike flock()) are
// passed to the server by NFS and SMB, so a copy on another computer of a shared folder is seen too. The
// file names the holding process and computer: a free lock that names another computer is not taken,
// since on a network file system that keeps locks to each computer that copy may still run. On Windows
// (SingleInstanceWindows.cpp) the lock is LockFileEx on the same file, with the same promises.
class SingleInstance
{
public:
    enum class Result {
        // The lock is this process's; *notice is empty, or tells of a broken lock that was replaced.
        Acquired,
        // Another copy runs; nothing was touched. *error says so.
        HeldByOther,
        // The lock cannot be taken; *error says why and, where the user can mend it, how.
        Failed,
    };

    explicit SingleInstance(const QString& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Result acquire(QString* error, QString* notice = nullptr);

    static QString lockFile(const QString& folder); // <folder>/Ravlen.lock

private:
    Result take();

#ifdef Q_OS_WIN
    // A LockFileEx lock on the file, held through one handle for the run.
    void* m_handle = nullptr;
#else
    enum class Step { Done, Again };

    Step create(Result* result);
    Step useExisting(Result* result);
    Step replaceEntry(const struct stat& entry, Result* result);
    bool hold(int fd);
    Result fail(const QString& message);
    QString cannotCheck(const QString& why) const;
    QString cannotLock(const QString& why) const;
#endif

    QString m_path;
    QByteArray m_nativePath;
    int m_fd = -1;
    QString m_message; // what the last take() has to say: why it failed, or what it replaced
    // What kind of broken lock this start replaced, if any.
    QString m_replaced;
    // A second name of another file stood where the lock belongs.
    bool m_hardLinkReplaced = false;
};
