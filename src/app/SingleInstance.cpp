#include "SingleInstance.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

SingleInstance::SingleInstance(const QString& folder)
    : m_path(lockFile(folder))
    , m_lock(m_path)
{
    // The lock is never refreshed while the program runs, so no age may free it: QLockFile judges by age
    // a lock taken on another computer (a folder shared over the network). A lock whose process on this
    // computer is gone, or is now another program, is still taken over.
    m_lock.setStaleLockTime(0);
}

SingleInstance::Result SingleInstance::acquire()
{
    if (m_lock.tryLock(0)) {
        // Like every other file of the folder, owner-only.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return Result::Acquired;
    }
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
