#include "SingleInstance.h"

#include <QDir>

using namespace Qt::StringLiterals;

SingleInstance::SingleInstance(const QString& folder)
    : m_path(lockFile(folder))
    , m_lock(m_path)
{
    // The lock is never refreshed while the program runs, so an age limit would hand a live lock to a
    // second copy after a while. Staleness is judged by the holder's process alone: QLockFile takes
    // over a lock whose process is gone (or is now another program).
    m_lock.setStaleLockTime(0);
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_lock.tryLock(0))
        return Result::Acquired;
    return m_lock.error() == QLockFile::LockFailedError ? Result::HeldByOther : Result::Failed;
}

QString SingleInstance::failureText(Result result) const
{
    if (result == Result::HeldByOther)
        return u"Ravlen вече е отворен. Затворете другия прозорец, преди да го стартирате отново."_s;
    return u"Файлът „%1“ не може да бъде създаден, затова Ravlen не може да провери дали вече е отворен."_s.arg(
        QDir::toNativeSeparators(m_path));
}

QString SingleInstance::lockFile(const QString& folder)
{
    return QDir(folder).filePath(u"Ravlen.lock"_s);
}
