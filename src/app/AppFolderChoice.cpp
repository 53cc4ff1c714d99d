#include "AppFolderChoice.h"

#include "storage/AppFolder.h"
#include "storage/SafeFile.h"
#include "storage/UserList.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

bool AppFolderChoice::holdsUsers(const QString& folder)
{
    const AppFolder app(folder);
    const QDir users(app.usersFolder());
    if (users.exists() && !users.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return true;
    if (!QFileInfo(app.userListFile()).isFile())
        return false;
    UserList list;
    // A list that cannot be read may hold users all the same.
    if (!UserList::read(app.userListFile(), &list, nullptr))
        return true;
    const QStringList names = list.names + list.unlisted;
    return std::any_of(names.begin(), names.end(), [](const QString& name) { return !name.isEmpty(); });
}

QString AppFolderChoice::choose(const Places& places, QString* error, QString* notice)
{
    if (notice)
        notice->clear();
    if (isPortable(places.programFolder))
        return AppFolder(places.programFolder).root();
    const QString program = QDir::toNativeSeparators(places.programFolder);
    const QString data = QDir::toNativeSeparators(places.dataFolder);
    const bool readOnlyPortable = QFileInfo(AppFolder(places.programFolder).templateVault()).isFile();
    // Users beside the program make it a portable folder, template or not; in the data folder they would
    // seem lost.
    if (!readOnlyPortable && holdsUsers(places.programFolder)) {
        *error = u"В папката на програмата „%1“ има потребители, но липсва образецът на трезор MatricaZaFiles.dat. "
                 u"Ravlen спира, вместо да продължи в папката с данни „%2“, където тези потребители ги няма; "
                 u"трезорите им не са засегнати. Копирайте MatricaZaFiles.dat от инсталацията или от резервно "
                 u"копие обратно в „%1“ и стартирайте Ravlen отново."_s.arg(program, data);
        return {};
    }
    if (readOnlyPortable && holdsUsers(places.programFolder)) {
        *error = u"Папката на програмата „%1“ съдържа потребители, но в нея не може да се записва, а без това "
                 u"техните трезори не могат да бъдат отворени. Ravlen спира, вместо да продължи в папката с данни "
                 u"„%2“, където тези потребители ги няма. Разрешете записа в „%1“ или копирайте папката на "
                 u"място, където може да се пише, и стартирайте Ravlen оттам."_s.arg(program, data);
        return {};
    }
    if (places.dataFolder.isEmpty()) {
        *error = u"Не може да се определи папката с данни на потребителя."_s;
        return {};
    }
    const bool firstStart = !QFileInfo::exists(places.dataFolder);
    if (!prepareDataFolder(places, error))
        return {};
    // Said when the data folder is made, the first time it takes the program folder's place.
    if (readOnlyPortable && firstStart && notice) {
        *notice = u"В папката на програмата „%1“ не може да се записва, затова Ravlen пази данните си в "
                  u"папката „%2“."_s.arg(program, data);
    }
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
