/*
 * Sweeps the application root, then each direct subfolder of the users folder. It turns the bare
 * names that SafeFile::removeTemporaries returns into full paths.
 */
#include "Leftovers.h"

#include "SafeFile.h"

#include <QDir>

namespace Leftovers {

QStringList removeAll(const AppFolder& folder)
{
    QStringList removed;
    const auto removeFrom = [&removed](const QString& path) {
        for (const QString& name : SafeFile::removeTemporaries(path))
            removed.append(QDir(path).filePath(name));
    };
    removeFrom(folder.root());
    // When the users folder fails the containment check, only the root's removals are returned.
    if (!folder.checkInside(folder.usersFolder(), nullptr))
        return removed;
    const QStringList users
        = QDir(folder.usersFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : users) {
        const QString user = folder.userFolder(name);
        if (folder.checkInside(user, nullptr))
            removeFrom(user);
    }
    return removed;
}

} // namespace Leftovers
