/*
 * lstat judges a link as itself, so the type test refuses it. The owner is compared with the
 * effective user id, and *links is written only on success.
 */
#include "OwnEntry.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace OwnEntry {

bool check(const QString& path, Kind kind, unsigned* links)
{
    struct stat st
    {
    };
    const mode_t type = kind == Kind::Folder ? S_IFDIR : S_IFREG;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || (st.st_mode & S_IFMT) != type
        || st.st_uid != ::geteuid())
        return false;
    *links = unsigned(st.st_nlink);
    return true;
}

} // namespace OwnEntry
