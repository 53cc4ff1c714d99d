/*
 * Turns a failure's cause into Bulgarian message text. reason maps an errno value to the end of a
 * sentence. The cannot* functions put a reason and a path into "Причина: … (… „…“)." through one
 * shared formatter. retryStep picks the next step by looking for the full-disk reason inside a
 * finished message.
 */
#include "FileMessages.h"

#include <QDir>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The reason fills %1 and the path, with the platform's separators, fills %2. Trailing full stops
// are cut from the reason because the template ends with its own. So a reason "дискът е само за
// четене." still yields a sentence with a single stop.
QString sentence(const QString& text, const QString& path, const QString& why)
{
    QString reason = why;
    while (reason.endsWith(u'.'))
        reason.chop(1);
    return text.arg(reason, shown(path));
}

} // namespace

namespace FileMessages {

// Codes that the user would answer the same way share one text. Codes that some C libraries lack
// are compiled in only where they are defined, so the switch never names an undefined constant.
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
        // EISDIR here, and ENXIO/ENODEV below, reuse folderInstead and notRegular. A cause then
        // reads the same whether it was found from errno or by inspecting the entry.
        return folderInstead();
    case EFBIG:
        return u"файлът надхвърля размера, който системата позволява"_s;
    case ELOOP:
        return u"пътят минава през твърде много препратки"_s;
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
    case EEXIST:
        return u"на това място вече има файл или папка"_s;
    case ETXTBSY:
        return u"файлът е зает от друга програма"_s;
    case EAGAIN:
    case EINTR:
        return u"системата е заета в момента"_s;
    case ENOMEM:
        return u"няма достатъчно памет"_s;
    case EXDEV:
        return u"файлът е на друг диск"_s;
    case ENOTEMPTY:
        return u"папката не е празна"_s;
    case EINVAL:
    case ENOTSUP:
        return u"дискът не позволява тази промяна"_s;
#ifdef ESTALE
    case ESTALE:
#endif
#ifdef ENOTCONN
    case ENOTCONN:
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT:
#endif
        return u"мрежовият диск не отговаря"_s;
    default:
        break;
    }
    // The system's own text is in the system's language, often English: the program says it in its
    // own words and keeps only the number, for whoever helps the user.
    return u"неочаквана грешка на системата (номер %1)"_s.arg(errorNumber);
}

QString folderInstead()
{
    return u"на мястото на файла има папка"_s;
}

QString linkRefused()
{
    return u"на мястото на файла има препратка към друго място, а Ravlen не следва препратки"_s;
}

QString notRegular()
{
    return u"това не е обикновен файл"_s;
}

QString tooLarge(qint64 limit)
{
    // Limits from 1 MiB up are shown in whole MiB, smaller ones in whole KiB, both rounded down.
    // The default 16777216 reads "16 MiB", and 1572864 also reads "1 MiB".
    const QString size = limit >= 1024 * 1024 ? u"%1 MiB"_s.arg(limit / (1024 * 1024)) : u"%1 KiB"_s.arg(limit / 1024);
    return u"файлът е твърде голям (по-голям от %1)"_s.arg(size);
}

QString cannotWrite(const QString& path, const QString& why)
{
    return sentence(u"Причина: %1 (файл „%2“)."_s, path, why);
}

QString cannotRead(const QString& path, const QString& why)
{
    return sentence(u"Причина: %1 (файл „%2“)."_s, path, why);
}

QString cannotMakeFolder(const QString& path, const QString& why)
{
    return sentence(u"Причина: %1 (папка „%2“)."_s, path, why);
}

// Matches on the very text that reason gives ENOSPC, which EDQUOT shares. A message built from
// either code therefore counts as a full disk.
bool saysDiskFull(const QString& message)
{
    return message.contains(reason(ENOSPC));
}

QString retryStep(const QString& message, const QString& retry)
{
    return (saysDiskFull(message) ? u"Освободете място на диска и %1."_s : u"Отстранете причината и %1."_s).arg(retry);
}

QString missingFolder(const QString& folder)
{
    return u"няма папка „%1“"_s.arg(shown(folder));
}

} // namespace FileMessages
