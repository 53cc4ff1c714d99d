#pragma once

#include <QLockFile>
#include <QString>

// One running copy per application folder. Two copies would share one work file: the second login
// overwrites the first one's open vault, and the first one's close then scrambles another user's
// vault into its own file. The lock lives as long as this object; a lock left behind by a copy that
// crashed is taken over.
class SingleInstance
{
public:
    enum class Result { Acquired, HeldByOther, Failed };

    explicit SingleInstance(const QString& folder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Result acquire();
    // What to tell the user when acquire() did not give the lock.
    QString failureText(Result result) const;

    static QString lockFile(const QString& folder); // <folder>/Ravlen.lock

private:
    QString m_path;
    QLockFile m_lock;
};
