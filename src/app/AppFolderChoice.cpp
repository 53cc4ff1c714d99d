/*
 * Decides where the program keeps its users and vaults, and makes that folder ready for use.
 * choose() first takes a portable program folder as it is. It stops with a message when the
 * program folder holds users but cannot be used. Otherwise it passes to prepareDataFolder(), which
 * creates the per-user data folder, its Users/ folder and a copy of the template, each only when
 * missing. holdsUsers() is the test both stopping cases share.
 */
#include "AppFolderChoice.h"

#include "storage/AppFolder.h"
#include "storage/Failure.h"
#include "storage/FileMessages.h"
#include "storage/SafeFile.h"
#include "storage/UserList.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The first start makes the folder piece by piece; a start cut short is finished by the next one.
QString cannotPrepare(const QString& folder, const QString& why)
{
    // The retry advice is built by FileMessages::retryStep from the same cause, so it can fit what
    // went wrong.
    return u"Ravlen не може да стартира, защото не може да подготви папката си „%1“. %2\n\nНищо не е загубено. "
           u"%3"_s.arg(
               QDir::toNativeSeparators(folder), why, FileMessages::retryStep(why, u"стартирайте Ravlen отново"_s));
}

} // namespace

bool AppFolderChoice::holdsUsers(const QString& folder)
{
    const AppFolder app(folder);
    const QDir users(app.usersFolder());
    // Hidden and system entries count as users too; only the . and .. entries are left out.
    if (users.exists() && !users.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return true;
    if (!QFileInfo(app.userListFile()).isFile())
        return false;
    // Past this point the list file exists, so whether users are found depends on its contents.
    UserList list;
    // A list that cannot be read may hold users all the same.
    if (!UserList::read(app.userListFile(), &list, nullptr))
        return true;
    // Names that are listed and unlisted both count. Empty names are skipped, so a list that holds
    // only blanks gives false.
    const QStringList names = list.names + list.unlisted;
    return std::any_of(names.begin(), names.end(), [](const QString& name) { return !name.isEmpty(); });
}

bool AppFolderChoice::choose(const Places& places, QString* folder, QString* error, QString* notice)
{
    folder->clear();
    if (notice)
        notice->clear();
    // A usable portable folder wins before anything else, so no data folder is created or checked.
    if (isPortable(places.programFolder)) {
        *folder = AppFolder(places.programFolder).root();
        return true;
    }
    const QString program = QDir::toNativeSeparators(places.programFolder);
    const QString data = QDir::toNativeSeparators(places.dataFolder);
    // The template is there, yet isPortable() turned the folder down, so the folder is taken to be
    // unwritable.
    const bool readOnlyPortable = QFileInfo(AppFolder(places.programFolder).templateVault()).isFile();
    // Users beside the program make it a portable folder, template or not; in the data folder they would
    // seem lost.
    if (!readOnlyPortable && holdsUsers(places.programFolder))
        return fail(error,
                    u"В папката на програмата „%1“ има потребители, но липсва образецът на трезор MatricaZaFiles.dat. "
                    u"Ravlen спира, вместо да продължи в папката с данни „%2“, където тези потребители ги няма; "
                    u"трезорите им не са засегнати. Копирайте MatricaZaFiles.dat от инсталацията или от резервно "
                    u"копие обратно в „%1“ и стартирайте Ravlen отново."_s.arg(program, data));
    if (readOnlyPortable && holdsUsers(places.programFolder))
        return fail(error,
                    u"В папката на програмата „%1“ има трезори, но в нея не може да се записва, а без това те не могат "
                    u"да бъдат отворени. Ravlen спира, вместо да започне в папката „%2“, където тези трезори ги няма. "
                    u"Трезорите не са променени. Разрешете записа в „%1“ или копирайте цялата папка на място, където "
                    u"може да се пише, и стартирайте Ravlen оттам."_s.arg(program, data));
    // This check comes after both program-folder checks, so their more specific messages win.
    if (places.dataFolder.isEmpty())
        return fail(error,
                    u"Ravlen не може да стартира, защото не може да определи къде да пази трезорите: системата не "
                    u"назовава домашна папка за този потребител на компютъра. Нищо не е променено. Попитайте човека, "
                    u"който поддържа компютъра."_s);
    // This is measured before prepareDataFolder() creates the folder, so the notice is given only
    // on the start that made it.
    const bool firstStart = !QFileInfo::exists(places.dataFolder);
    if (!prepareDataFolder(places, error))
        return false;
    // Said when the data folder is made, the first time it takes the program folder's place.
    if (readOnlyPortable && firstStart && notice) {
        *notice = u"В папката на програмата „%1“ не може да се записва, затова Ravlen пази трезорите в папката "
                  u"„%2“. Правете резервни копия на тази папка."_s.arg(program, data);
    }
    *folder = AppFolder(places.dataFolder).root();
    return true;
}

bool AppFolderChoice::prepareDataFolder(const Places& places, QString* error)
{
    const AppFolder data(places.dataFolder);
    QString source;
    // A template already in the data folder is never sought again or replaced; source then stays
    // empty.
    if (!QFileInfo::exists(data.templateVault())) {
        // The first candidate that is a file wins, so the order of templateCandidates sets the
        // preference.
        const auto found = std::find_if(places.templateCandidates.begin(),
                                        places.templateCandidates.end(),
                                        [](const QString& candidate) { return QFileInfo(candidate).isFile(); });
        if (found == places.templateCandidates.end()) {
            // The message lists every place that was tried, cleaned and in native form.
            QStringList looked;
            for (const QString& candidate : places.templateCandidates)
                looked.append(QDir::toNativeSeparators(QDir::cleanPath(candidate)));
            return fail(error,
                        u"Ravlen не може да стартира, защото липсва образецът за нов трезор MatricaZaFiles.dat. "
                        u"Нищо не е променено. Инсталирайте Ravlen отново или копирайте MatricaZaFiles.dat в една от "
                        u"тези папки:\n%1"_s.arg(looked.join(u'\n')));
        }
        source = *found;
    }

    // Each piece is made only when missing and the template comes last, so a start that was cut
    // short is finished by the next one and nothing a user already has is ever replaced.
    QString cause;
    if (!QFileInfo::exists(data.root())) {
        // The parents are made with ordinary rights; only the data folder itself is made
        // owner-only.
        const QString parent = QFileInfo(data.root()).absolutePath();
        if (!QDir().mkpath(parent))
            return fail(error,
                        cannotPrepare(data.root(),
                                      u"Причина: папката „%1“ не може да бъде създадена."_s.arg(
                                          QDir::toNativeSeparators(parent))));
        if (!SafeFile::makePrivateFolder(data.root(), &cause))
            return fail(error, cannotPrepare(data.root(), cause));
    }
    if (!QFileInfo(data.usersFolder()).isDir() && !SafeFile::makePrivateFolder(data.usersFolder(), &cause))
        return fail(error, cannotPrepare(data.root(), cause));
    // An empty source means the template was already present, so there is nothing to copy.
    if (source.isEmpty())
        return true;
    QByteArray bytes;
    // The whole template is read into memory and then written. Either failure leaves its cause in
    // cause for the message.
    if (!SafeFile::read(source, &bytes, &cause) || !SafeFile::write(data.templateVault(), bytes, &cause))
        return fail(error, cannotPrepare(data.root(), cause));
    return true;
}
