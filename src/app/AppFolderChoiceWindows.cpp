// The Windows places: the program's own folder when it is portable, else %LOCALAPPDATA%\Ravlen.
#include "AppFolderChoice.h"

#include "storage/AppFolder.h"
#include "storage/WindowsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <windows.h>

using namespace Qt::StringLiterals;

AppFolderChoice::Places AppFolderChoice::systemPlaces()
{
    Places places;
    places.programFolder = QCoreApplication::applicationDirPath();
    // The local, not the roaming, application data: a vault's work file must not travel to other
    // computers with the user's profile.
    const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!local.isEmpty())
        places.dataFolder = QDir(local).filePath(u"Ravlen"_s);
    // The program's folder carries the template even where it cannot be written (Program Files).
    places.templateCandidates.append(AppFolder(places.programFolder).templateVault());
    return places;
}

bool AppFolderChoice::isPortable(const QString& programFolder)
{
    if (!QFileInfo(AppFolder(programFolder).templateVault()).isFile())
        return false;
    // Windows tells whether a folder can be written only by trying: its read-only attribute means
    // nothing for folders, and the rights of the account (Program Files) are in its security.
    const QString probe
        = QDir(programFolder)
              .filePath(u"Ravlen.probe-"_s + QString::number(QRandomGenerator::system()->generate(), 36));
    const HANDLE file = ::CreateFileW(WindowsFiles::wide(probe).c_str(),
                                      GENERIC_WRITE,
                                      0,
                                      nullptr,
                                      CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}
