// What the lock is on every system: its file's name, and the result of a take. Each system's way of
// taking it is a file of its own (SingleInstancePosix.cpp, SingleInstanceWindows.cpp).
#include "SingleInstance.h"

#include "storage/Failure.h"

#include <QDir>

using namespace Qt::StringLiterals;

SingleInstance::Result SingleInstance::acquire(QString* error, QString* notice)
{
    const Result result = take();
    if (result != Result::Acquired)
        return ::fail(error, m_message, result);
    if (notice)
        *notice = m_message;
    return result;
}

QString SingleInstance::lockFile(const QString& folder)
{
    return QDir(folder).filePath(u"Ravlen.lock"_s);
}
