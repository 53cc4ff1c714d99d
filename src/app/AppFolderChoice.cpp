#include "AppFolderChoice.h"

#include "storage/AppFolder.h"
#include "storage/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString InstalledTemplate = u"ravlen/MatricaZaFiles.dat"_s;

} // namespace

AppFolderChoice::Places AppFolderChoice::systemPlaces()
{
    Places places;
    places.programFolder = QCoreApplication::applicationDirPath();
    places.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    places.templateCandidates.append(QDir(places.programFolder).filePath(u"../share/"_s + InstalledTemplate));
    places.templateCandidates.append(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, InstalledTemplate));
    // A portable folder on a medium that cannot be written still carries a template to start from.
    places.templateCandidates.append(AppFolder(places.programFolder).templateVault());
    return places;
}

bool AppFolderChoice::isPortable(const QString& programFolder)
{
    return QFileInfo(AppFolder(programFolder).templateVault()).isFile() && QFileInfo(programFolder).isWritable();
}

QString AppFolderChoice::choose(const Places& places, QString* error)
{
    if (isPortable(places.programFolder))
        return AppFolder(places.programFolder).root();
    if (places.dataFolder.isEmpty()) {
        *error = u"Не може да се определи папката с данни на потребителя."_s;
        return {};
    }
    if (!prepareDataFolder(places, error))
        return {};
    return AppFolder(places.dataFolder).root();
}

bool AppFolderChoice::prepareDataFolder(const Places& places, QString* error)
{
    const AppFolder data(places.dataFolder);
    QString source;
    if (!QFileInfo::exists(data.templateVault())) {
        const auto found = std::find_if(places.templateCandidates.begin(),
                                        places.templateCandidates.end(),
                                        [](const QString& candidate) { return QFileInfo(candidate).isFile(); });
        if (found == places.templateCandidates.end()) {
            QStringList looked;
            for (const QString& candidate : places.templateCandidates)
                looked.append(QDir::toNativeSeparators(QDir::cleanPath(candidate)));
            *error = u"Не е намерен образецът на трезор MatricaZaFiles.dat. Търсен е в:\n%1"_s.arg(looked.join(u'\n'));
            return false;
        }
        source = *found;
    }

    // Each piece is made only when missing and the template comes last, so a start that was cut
    // short is finished by the next one and nothing a user already has is ever replaced.
    if (!QFileInfo::exists(data.root())) {
        const QString parent = QFileInfo(data.root()).absolutePath();
        if (!QDir().mkpath(parent)) {
            *error = u"Папката „%1“ не може да бъде създадена."_s.arg(QDir::toNativeSeparators(parent));
            return false;
        }
        if (!SafeFile::makePrivateFolder(data.root(), error))
            return false;
    }
    if (!QFileInfo(data.usersFolder()).isDir() && !SafeFile::makePrivateFolder(data.usersFolder(), error))
        return false;
    if (source.isEmpty())
        return true;
    QByteArray bytes;
    return SafeFile::read(source, &bytes, error) && SafeFile::write(data.templateVault(), bytes, error);
}
