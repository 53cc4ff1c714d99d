#include "AppFolderPiece.h"

#include "Failure.h"
#include "WindowsFiles.h"

namespace AppFolderPiece {

// A symbolic link and a junction are both reparse points, and neither is followed.
bool inspect(const QString& path, Kind* kind, QString* error)
{
    const WindowsFiles::Entry entry = WindowsFiles::inspect(path);
    if (!entry.exists) {
        if (entry.error == ERROR_FILE_NOT_FOUND) {
            *kind = Kind::Missing;
            return true;
        }
        return fail(error, WindowsFiles::reason(entry.error));
    }
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        *kind = Kind::Link;
    else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
        *kind = Kind::Folder;
    else
        *kind = Kind::Other;
    return true;
}

} // namespace AppFolderPiece
