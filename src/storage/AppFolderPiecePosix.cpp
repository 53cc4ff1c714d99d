/*
 * Classifies one path piece with lstat, which does not follow links. A missing piece is a
 * successful answer; any other error becomes a reason for the message.
 */
#include "AppFolderPiece.h"

#include "Failure.h"
#include "FileMessages.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace AppFolderPiece {

bool inspect(const QString& path, Kind* kind, QString* error)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT) {
            *kind = Kind::Missing;
            return true;
        }
        return fail(error, FileMessages::reason(errno));
    }
    *kind = S_ISLNK(st.st_mode) ? Kind::Link : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
    return true;
}

} // namespace AppFolderPiece
