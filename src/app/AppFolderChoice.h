#pragma once

#include <QString>
#include <QStringList>

// Which folder is the application folder. A folder that holds the program together with the template
// vault and can be written is a portable layout (the build's app/ folder) and is used as it is. An
// installed program instead keeps its users' data in the per-user data folder, which the first start
// creates owner-only with Users/ and a copy of the installed template. A portable folder that cannot be
// written (a read-only medium, a folder of another user) is left for the data folder only while it holds
// no users; with users in it the program stops, since in the data folder they would seem lost. So it does
// when a folder with users beside the program has lost its template.
class AppFolderChoice
{
public:
    struct Places
    {
        QString programFolder;
        QString dataFolder;
        // Where the installed template vault may be, in order of preference.
        QStringList templateCandidates;
    };

    // The places of this process: its own folder, the per-user data location and the share/ravlen
    // folders (beside the program's prefix first, then the system's data folders).
    static Places systemPlaces();

    static bool isPortable(const QString& programFolder);
    // Users/ holds anything, or the user list names anyone.
    static bool holdsUsers(const QString& folder);

    // Puts the folder to use, made ready, into *folder; false with *error set when none can be. *notice
    // receives what the user is to be told about the choice, or an empty text.
    static bool choose(const Places& places, QString* folder, QString* error, QString* notice = nullptr);

private:
    static bool prepareDataFolder(const Places& places, QString* error);
};
