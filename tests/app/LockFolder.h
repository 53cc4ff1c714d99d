#pragma once

#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// A folder's lock as the single-instance suites see it: a helper process that holds it, the lock file's
// owner, and every entry of the folder to prove what a start left alone.
namespace LockFolder {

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

// Every entry under root with its kind, owner, mode, size, time and content; links are not followed.
inline QStringList snapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString what;
        if (S_ISLNK(st.st_mode)) {
            what = u"-> "_s + QFile::symLinkTarget(path);
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                what
                    = QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        }
        entries.append(u"%1 %2 %3 %4 %5 %6"_s.arg(path)
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_size)
                           .arg(st.st_mtim.tv_sec)
                           .arg(what));
    }
    entries.sort();
    return entries;
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace LockFolder
