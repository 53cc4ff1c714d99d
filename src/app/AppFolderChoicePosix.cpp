/*
 * Fills in the POSIX places. The data folder is Qt's per-user AppDataLocation. Templates are
 * sought under share/ beside the program's prefix, then in the system data folders, then beside
 * the program. A program folder is portable when it carries the template and can be written.
 */
#include "AppFolderChoice.h"

#include "storage/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// This path is relative, so it can be joined to any share folder.
const QString InstalledTemplate = u"ravlen/MatricaZaFiles.dat"_s;

} // namespace

AppFolderChoice::Places AppFolderChoice::systemPlaces()
{
    Places places;
    places.programFolder = QCoreApplication::applicationDirPath();
    places.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Two levels up from the program's binary folder, the prefix's share folder is tried first.
    places.templateCandidates.append(QDir(places.programFolder).filePath(u"../share/"_s + InstalledTemplate));
    // locateAll() returns only the files that exist, in Qt's order of generic data folders.
    places.templateCandidates.append(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, InstalledTemplate));
    // A portable folder on a medium that cannot be written still carries a template to start from.
    places.templateCandidates.append(AppFolder(places.programFolder).templateVault());
    return places;
}

bool AppFolderChoice::isPortable(const QString& programFolder)
{
    // Only the folder's own write permission is checked, not that of the template file.
    return QFileInfo(AppFolder(programFolder).templateVault()).isFile() && QFileInfo(programFolder).isWritable();
}
