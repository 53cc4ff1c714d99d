#include "WorkFile.h"
#include "WorkFileSystem.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace WorkFile {

bool isPrivateRegularFile(const QString& path, QString* why)
{
    const QString name = QDir::toNativeSeparators(path);
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = u"файлът „%1“ липсва."_s.arg(name);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = u"„%1“ не е обикновен файл."_s.arg(name);
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *why = u"файлът „%1“ принадлежи на друг потребител на компютъра."_s.arg(name);
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = u"във файла „%1“ могат да пишат и други потребители на компютъра."_s.arg(name);
        return false;
    }
    return true;
}

void syncToDisk(QFile& file)
{
    ::fsync(file.handle());
}

} // namespace WorkFile
