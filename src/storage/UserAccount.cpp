#include "UserAccount.h"

#include "Cp1251.h"
#include "Failure.h"
#include "FileMessages.h"
#include "OwnEntry.h"
#include "SafeFile.h"
#include "Settings.h"
#include "Vault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;
using UserAccount::NameProblem;

namespace {

bool isReserved(QChar c)
{
    // The data folder may move between systems, so a name must make a folder on Windows too.
    return u":*?<>|"_s.contains(c);
}

// A name Windows cannot give a folder: it drops a trailing space or dot (two users would share a
// folder), and a device name, alone or before a dot, opens the device instead of a file.
NameProblem windowsProblem(const QString& name)
{
    if (name.endsWith(u' ') || name.endsWith(u'.'))
        return NameProblem::WindowsEnding;
    // Windows also drops the spaces before the first dot when it looks for a device name.
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList devices = {u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s};
    if (devices.contains(base))
        return NameProblem::DeviceName;
    if (base.size() == 4 && (base.startsWith(u"COM"_s) || base.startsWith(u"LPT"_s)) && base[3] >= u'1'
        && base[3] <= u'9')
        return NameProblem::DeviceName;
    return NameProblem::None;
}

// A name as a message may show it: a control character would break the line or hide.
// A template that holds no whole vault: only a good copy mends it.
QString templateDamaged(const QString& what)
{
    return u"Образецът за нов трезор MatricaZaFiles.dat %1. Копирайте го отново от инсталацията на Ravlen."_s.arg(what);
}

QString printable(const QString& name)
{
    QString shown = name;
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return shown;
}

// The check of isUnfinished() against template bytes already read.
bool isUnfinishedWith(const AppFolder& folder, const QString& name, const QByteArray& templateBytes)
{
    const QString user = folder.userFolder(name);
    unsigned links = 0;
    if (!folder.checkInside(folder.vaultFile(name), nullptr) || !OwnEntry::check(user, OwnEntry::Kind::Folder, &links))
        return false;
    const QStringList entries
        = QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return true;
    const QString vault = folder.vaultFile(name);
    if (entries != QStringList {QFileInfo(vault).fileName()} || !OwnEntry::check(vault, OwnEntry::Kind::File, &links)
        || links != 1)
        return false;
    QByteArray bytes;
    const bool untouched = SafeFile::read(vault, &bytes, nullptr) && bytes == templateBytes;
    return untouched;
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
#ifdef Q_OS_WIN
    return windowsProblem(name);
#else
    return NameProblem::None;
#endif
}

NameProblem checkNewName(const AppFolder& folder, const QString& name, const QStringList& users)
{
    if (const NameProblem problem = checkName(name); problem != NameProblem::None)
        return problem;
    if (const NameProblem problem = windowsProblem(name); problem != NameProblem::None)
        return problem;
    const QString stored = Cp1251::normalized(name);
    for (const QString& user : users) {
        if (Cp1251::normalized(user) == stored)
            return NameProblem::ExistingUser;
    }
    // A dangling link still occupies the name.
    if (SafeFile::entryExists(folder.userFolder(name)) && !isUnfinished(folder, name))
        return NameProblem::ExistingFolder;
    return NameProblem::None;
}

bool isUnfinished(const AppFolder& folder, const QString& name)
{
    QByteArray templateBytes;
    if (!SafeFile::read(folder.templateVault(), &templateBytes, nullptr))
        return false;
    return isUnfinishedWith(folder, name, templateBytes);
}

QString describe(NameProblem problem)
{
    switch (problem) {
    case NameProblem::None:
        break;
    case NameProblem::Blank:
        return u"е празно"_s;
    case NameProblem::PathSeparator:
        return u"съдържа „/“ или „\\“"_s;
    case NameProblem::DotName:
        return u"е „.“ или „..“"_s;
    case NameProblem::ControlCharacter:
        return u"съдържа непечатим знак"_s;
    case NameProblem::DoubleQuote:
        return u"съдържа кавички"_s;
    case NameProblem::ReservedCharacter:
        return u"съдържа някой от знаците : * ? < > |"_s;
    case NameProblem::NotStorable:
        return u"съдържа знак, който Ravlen не може да запише"_s;
    case NameProblem::WindowsEnding:
        return u"завършва с интервал или точка"_s;
    case NameProblem::DeviceName:
        return u"е име на устройство в Windows"_s;
    case NameProblem::ExistingUser:
        return u"вече е на друг потребител"_s;
    case NameProblem::ExistingFolder:
        return u"вече е име на папка в Users"_s;
    }
    return {};
}

bool vaultFileOf(const AppFolder& folder, const QString& name, QString* path, QString* error)
{
    if (path)
        path->clear();
    if (name.isEmpty())
        return fail(error, u"Празният ред в списъка не е потребител. Изберете име от списъка."_s);
    if (const NameProblem problem = checkName(name); problem != NameProblem::None)
        return fail(error,
                    u"Причина: името „%1“ %2, а такова име не може да бъде име на трезор."_s.arg(printable(name),
                                                                                                 describe(problem)));
    const QString vault = folder.vaultFile(name);
    if (!folder.checkInside(vault, error))
        return false;
    if (path)
        *path = vault;
    return true;
}

bool checkTemplate(const QByteArray& content, int offset, QString* error)
{
    // Only what the program itself writes will do: the whole vault, one field a line, and nothing else.
    const auto asWritten = [&content](int offset) {
        return Vault::decode(content, Vault::Source::VaultFile, offset, nullptr, nullptr) == Vault::Reading::AsWritten;
    };
    if (Vault::decode(content, Vault::Source::VaultFile, offset, nullptr, nullptr) == Vault::Reading::Empty)
        return fail(error, templateDamaged(u"е празен"_s));
    if (asWritten(offset))
        return true;
    for (int other = 1; other <= 255; ++other) {
        if (other != offset && Settings::isSafeOffset(other) && asWritten(other)) {
            // The settings say how vaults are scrambled; this template was made with another setting.
            return fail(error,
                        u"Образецът за нов трезор MatricaZaFiles.dat е направен за настройка offset=%1, а в "
                        u"Ravlen.ini е зададено offset=%2. Върнете offset=%1 в Ravlen.ini или копирайте "
                        u"MatricaZaFiles.dat отново от инсталацията на Ravlen."_s.arg(other)
                            .arg(offset));
        }
    }
    return fail(error, templateDamaged(u"е повреден"_s));
}

bool create(const AppFolder& folder, const QString& name, int offset, QString* error)
{
    QString why;
    if (const NameProblem problem = checkName(name); problem != NameProblem::None)
        return fail(error, u"Името „%1“ %2. Изберете друго име."_s.arg(printable(name), describe(problem)));
    if (!folder.checkInside(folder.vaultFile(name), &why))
        return fail(error, why + u" Изберете друго име."_s);
    QByteArray vault;
    // Read and checked first: a missing or unusable template must not leave an empty folder behind.
    if (!SafeFile::read(folder.templateVault(), &vault, &why))
        return fail(error,
                    u"Образецът за нов трезор MatricaZaFiles.dat не може да бъде прочетен. %1 Копирайте го отново "
                    u"от инсталацията на Ravlen."_s.arg(why));
    if (!checkTemplate(vault, offset, &why))
        return fail(error, why);
    const bool takenOver = SafeFile::entryExists(folder.userFolder(name)) && isUnfinishedWith(folder, name, vault);
    if (!takenOver && !SafeFile::makePrivateFolder(folder.userFolder(name), &why))
        return fail(error, why + u' ' + FileMessages::retryStep(why, u"опитайте отново"_s));
    if (!SafeFile::write(folder.vaultFile(name), vault, &why)) {
        discard(folder, name);
        return fail(error, why + u' ' + FileMessages::retryStep(why, u"опитайте отново"_s));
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
