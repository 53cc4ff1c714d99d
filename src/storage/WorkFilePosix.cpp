/*
 * Each test lstats the path, so a symbolic link is judged as the link itself and never followed,
 * then compares the owner with getuid() and, for the private check, the group and other write
 * bits.
 */
#include "WorkFile.h"

#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace WorkFile {

bool isPrivateRegularFile(const QString& path, QString* error)
{
    const QString name = QDir::toNativeSeparators(path);
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return fail(error, u"файлът „%1“ липсва."_s.arg(name));
    if (!S_ISREG(st.st_mode))
        return fail(error, u"„%1“ не е обикновен файл."_s.arg(name));
    if (st.st_uid != ::getuid())
        return fail(error, u"файлът „%1“ принадлежи на друг потребител на компютъра."_s.arg(name));
    // The owner's own bits are not looked at: mode 0644 passes, 0664 fails on the group write bit.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(error, u"във файла „%1“ могат да пишат и други потребители на компютъра."_s.arg(name));
    return true;
}

bool isOwnedByAnotherAccount(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid != ::getuid();
}

bool isRegularFile(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString ownerAccount(const QString& path)
{
    struct stat st
    {
    };
    // A path that cannot be lstat'ed gives an empty name; a uid with no passwd entry gives its
    // number, such as 1001.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (const passwd* entry = ::getpwuid(st.st_uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(st.st_uid);
}

} // namespace WorkFile
