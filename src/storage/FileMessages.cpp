#include "FileMessages.h"

#include <QDir>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString sentence(const QString& text, const QString& path, const QString& why)
{
    QString end = why;
    if (!end.endsWith(u'.'))
        end += u'.';
    return text.arg(shown(path), end);
}

} // namespace

namespace FileMessages {

QString reason(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
#ifdef EDQUOT // not in the Windows C library
    case EDQUOT:
#endif
        return u"няма място на диска"_s;
    case EACCES:
    case EPERM:
        return u"няма разрешение за достъп"_s;
    case ENOENT:
        return u"няма такъв файл или папка"_s;
    case EROFS:
        return u"дискът е само за четене"_s;
    case EISDIR:
        return folderInstead();
    case EFBIG:
        return u"файлът надхвърля размера, който системата позволява"_s;
    case ELOOP:
        return u"пътят минава през твърде много символни връзки"_s;
    case ENOTDIR:
        return u"част от пътя не е папка"_s;
    case EBUSY:
        return u"файлът е зает от системата"_s;
    case EIO:
        return u"грешка при достъпа до диска"_s;
    case ENAMETOOLONG:
        return u"името е твърде дълго"_s;
    case EMFILE:
    case ENFILE:
        return u"отворени са твърде много файлове"_s;
    case ENXIO:
    case ENODEV:
        return notRegular();
    default:
        break;
    }
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString folderInstead()
{
    return u"на негово място има папка"_s;
}

QString linkRefused()
{
    return u"това е символна връзка, а програмата не следва връзки"_s;
}

QString notRegular()
{
    return u"това не е обикновен файл"_s;
}

QString tooLarge(qint64 limit)
{
    const QString size = limit >= 1024 * 1024 ? u"%1 MiB"_s.arg(limit / (1024 * 1024)) : u"%1 KiB"_s.arg(limit / 1024);
    return u"файлът е твърде голям (по-голям от %1)"_s.arg(size);
}

QString cannotWrite(const QString& path, const QString& why)
{
    return sentence(u"Файлът „%1“ не може да бъде записан: %2"_s, path, why);
}

QString cannotRead(const QString& path, const QString& why)
{
    return sentence(u"Файлът „%1“ не може да бъде прочетен: %2"_s, path, why);
}

QString cannotMakeFolder(const QString& path, const QString& why)
{
    return sentence(u"Папката „%1“ не може да бъде създадена: %2"_s, path, why);
}

QString missingFolder(const QString& folder)
{
    return u"няма папка „%1“"_s.arg(shown(folder));
}

} // namespace FileMessages
