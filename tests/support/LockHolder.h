#pragma once

#include "TestFolder.h"

#include "app/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include <unistd.h>

// A folder's lock as the single-instance suites see it: a helper process that holds it and the lock
// file's owner. What a start left alone is proved by listing() of the folder.
namespace LockHolder {

using namespace Qt::StringLiterals;

// The user an ordinary start runs as, when the tests themselves run as root (who may open any file).
constexpr uid_t Nobody = 65534;

// Another process holding (or trying to hold) the lock of a folder, as this user or as `nobody`.
inline std::unique_ptr<QProcess>
startHolder(const QString& folder, bool asNobody = false, const QStringList& extra = {})
{
    auto process = std::make_unique<QProcess>();
    if (asNobody) {
        process->start(u"setpriv"_s,
                       QStringList {u"--reuid=%1"_s.arg(Nobody),
                                    u"--regid=%1"_s.arg(Nobody),
                                    u"--clear-groups"_s,
                                    QStringLiteral(LOCKHOLDER_EXE),
                                    folder}
                           + extra);
    } else {
        process->start(QStringLiteral(LOCKHOLDER_EXE), QStringList {folder} + extra);
    }
    if (!process->waitForStarted() || !process->waitForReadyRead(10000))
        qWarning("lock holder did not answer: %s", qPrintable(process->errorString()));
    return process;
}

inline QByteArray answer(QProcess& process)
{
    return process.readAllStandardOutput().trimmed();
}

// The process named by the lock file's first line, 0 when there is none.
inline qint64 lockOwner(const QString& folder)
{
    QFile file(SingleInstance::lockFile(folder));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine().trimmed().toLongLong();
}

} // namespace LockHolder
