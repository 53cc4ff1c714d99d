#include "UserAccount.h"

#include "Cp1251.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

bool isReserved(QChar c)
{
    // The data folder may move between systems, so a name must make a folder on Windows too.
    return u":*?<>|"_s.contains(c);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

namespace UserAccount {

NameProblem checkName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return NameProblem::Blank;
    if (name == u"."_s || name == u".."_s)
        return NameProblem::DotName;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\')
            return NameProblem::PathSeparator;
        if (c.category() == QChar::Other_Control)
            return NameProblem::ControlCharacter;
        if (c == u'"')
            return NameProblem::DoubleQuote;
        if (isReserved(c))
            return NameProblem::ReservedCharacter;
    }
    if (!Cp1251::canStore(name))
        return NameProblem::NotStorable;
    return NameProblem::None;
}

NameProblem checkNewName(const AppFolder& folder, const QString& name, const QStringList& users)
{
    if (const NameProblem problem = checkName(name); problem != NameProblem::None)
        return problem;
    const QString stored = Cp1251::normalized(name);
    for (const QString& user : users) {
        if (Cp1251::normalized(user) == stored)
            return NameProblem::ExistingUser;
    }
    // A dangling link still occupies the name.
    const QFileInfo existing(folder.userFolder(name));
    if (existing.exists() || existing.isSymLink())
        return NameProblem::ExistingFolder;
    return NameProblem::None;
}

bool create(const AppFolder& folder, const QString& name, QString* error)
{
    QByteArray vault;
    QString why;
    // Read first: a missing template must not leave an empty folder behind.
    if (!SafeFile::read(folder.templateVault(), &vault, &why)) {
        setError(error, u"Образецът на трезор MatricaZaFiles.dat липсва или не може да бъде прочетен. "_s + why);
        return false;
    }
    if (!SafeFile::makePrivateFolder(folder.userFolder(name), &why)) {
        setError(error, why);
        return false;
    }
    if (!SafeFile::write(folder.vaultFile(name), vault, &why)) {
        discard(folder, name);
        setError(error, why);
        return false;
    }
    return true;
}

void discard(const AppFolder& folder, const QString& name)
{
    QFile::remove(folder.vaultFile(name));
    // Not recursive: whatever else may be in the folder was not made here.
    QDir().rmdir(folder.userFolder(name));
}

} // namespace UserAccount
