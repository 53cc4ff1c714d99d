/*
 * Checks, seals or unseals one vault file, chosen by a command, an optional --offset and a path.
 * run parses the arguments, holds the application folder's single-instance lock for the whole run,
 * reads the file and refuses a command that does not fit its sealed state or a damaged sealed
 * header, all before the password is asked for through the injected source. readText is shared by
 * the three commands: it opens a sealed file or checks a scrambled one and hands back the vault
 * text. check only reports, while seal and unseal build the other form and replace the file
 * through SafeFile::write. Messages land in m_out on success or in m_error through fail.
 */
#include "VaultTool.h"

#include "app/SingleInstance.h"
#include "storage/Cp1251.h"
#include "storage/MemoryWipe.h"
#include "storage/SafeFile.h"
#include "storage/SealedVault.h"
#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A vault file lives at <application folder>/Users/<name>/<name>.Dat; the running program's lock is
// in that application folder. A file elsewhere belongs to no running program.
QString applicationFolderOf(const QString& path)
{
    const QFileInfo file(path);
    QDir folder = file.absoluteDir();
    // For /r/Users/u/u.Dat the file's folder /r/Users/u goes up to /r/Users, whose name must be
    // exactly Users, then up again to /r, which is returned; a path with no Users folder above it,
    // or one too near the root to go up twice, gives an empty string.
    if (!folder.cdUp() || folder.dirName() != u"Users"_s || !folder.cdUp())
        return {};
    return folder.absolutePath();
}

// The vault's fields and whether its master password is the one typed: the reading the program's login
// makes. A sealed vault's text is plain, as in the work file.
enum class Reading { Whole, Damaged, WrongPassword };

Reading readVault(const QByteArray& content, Vault::Source source, int offset, const QString& password)
{
    Vault vault;
    if (!Vault::isWhole(Vault::decode(content, source, offset, &vault, nullptr)))
        return Reading::Damaged;
    // Compared before the wipe, so the decoded fields live only as long as the comparison.
    const bool matches = vault.matchesMasterPassword(password);
    vault.wipe();
    return matches ? Reading::Whole : Reading::WrongPassword;
}

} // namespace

// The offset starts at the default, and run keeps it when no --offset is given.
VaultTool::VaultTool(QStringList arguments, PasswordSource readPassword)
    : m_arguments(std::move(arguments))
    , m_readPassword(std::move(readPassword))
    , m_offset(Settings::DefaultOffset)
{
}

QString VaultTool::usage()
{
    return u"Употреба:\n"
           u"  ravlen-vault check [--offset N] ФАЙЛ    проверява трезора и паролата за достъп\n"
           u"  ravlen-vault seal [--offset N] ФАЙЛ     шифрова разбъркан трезор с паролата за достъп\n"
           u"  ravlen-vault unseal [--offset N] ФАЙЛ   връща шифрован трезор в разбъркан вид\n"
           u"N е отместването на разбъркания трезор (обикновено %1). Паролата за достъп се въвежда, без да се "
           u"показва, или се подава като един ред на стандартния вход.\n"_s.arg(Settings::DefaultOffset);
}

VaultTool::Exit VaultTool::fail(Exit code, const QString& message)
{
    m_error = message;
    return code;
}

VaultTool::Exit VaultTool::run()
{
    // A copy is consumed, so m_arguments is left intact.
    QStringList rest = m_arguments;
    if (rest.isEmpty())
        return fail(UsageOrFile, usage());
    m_command = rest.takeFirst();
    if (m_command != u"check"_s && m_command != u"seal"_s && m_command != u"unseal"_s)
        return fail(UsageOrFile, u"Непозната команда „%1“.\n%2"_s.arg(m_command, usage()));
    bool offsetGiven = false;
    while (!rest.isEmpty()) {
        const QString argument = rest.takeFirst();
        // --offset is taken only once and only with a value after it; a second --offset, or one at
        // the end, reaches the unexpected-argument branch.
        if (argument == u"--offset"_s && !offsetGiven && !rest.isEmpty()) {
            bool ok = false;
            const QString value = rest.takeFirst();
            const int offset = value.toInt(&ok, 10);
            if (!ok || !Settings::isSafeOffset(offset))
                return fail(UsageOrFile,
                            u"Отместването „%1“ не е позволено (позволени са например 2, 5, 6, 7, 8, 9).\n%2"_s.arg(
                                value, usage()));
            m_offset = offset;
            offsetGiven = true;
        } else if (m_path.isEmpty() && !argument.startsWith(u'-')) {
            m_path = argument;
        } else {
            return fail(UsageOrFile, u"Неочакван аргумент „%1“.\n%2"_s.arg(argument, usage()));
        }
    }
    if (m_path.isEmpty())
        return fail(UsageOrFile, u"Не е посочен файлът на трезора.\n%1"_s.arg(usage()));

    // Held for the whole run: a Ravlen started meanwhile finds it taken and does not open this folder.
    std::unique_ptr<SingleInstance> lock;
    // The lock is taken only for a path inside the Users layout; any other file is changed without
    // a lock.
    if (const QString folder = applicationFolderOf(m_path); !folder.isEmpty()) {
        lock = std::make_unique<SingleInstance>(folder);
        QString lockError;
        const SingleInstance::Result locked = lock->acquire(&lockError);
        if (locked == SingleInstance::Result::HeldByOther)
            return fail(UsageOrFile,
                        u"Ravlen е отворен с папката „%1“, затова трезорът „%2“ не е променен. "
                        u"Затворете Ravlen и опитайте отново."_s.arg(native(folder), native(m_path)));
        if (locked == SingleInstance::Result::Failed)
            return fail(UsageOrFile, u"%1\nТрезорът „%2“ не е променен."_s.arg(lockError, native(m_path)));
    }

    QByteArray content;
    QString why;
    if (!SafeFile::read(m_path, &content, &why))
        return fail(UsageOrFile, why);
    // Registered right after the read, so the content is released on every later return, the
    // password checks included.
    const auto wipeContent = qScopeGuard([&content] { MemoryWipe::release(content); });
    // A command that does not fit the file's sealed state is refused before any password is read.
    if (m_command == u"seal"_s && SealedVault::isSealed(content))
        return fail(UsageOrFile, u"Трезорът „%1“ вече е шифрован; нищо не е променено."_s.arg(native(m_path)));
    if (m_command == u"unseal"_s && !SealedVault::isSealed(content))
        return fail(
            UsageOrFile,
            u"Трезорът „%1“ не е шифрован, затова няма какво да се върне; нищо не е променено."_s.arg(native(m_path)));
    // A damaged sealed file is told before the password is asked for.
    if (SealedVault::isSealed(content) && !SealedVault::checkHeader(content))
        return fail(
            Refused,
            u"Файлът „%1“ е повреден или е записан от по-нова версия на Ravlen, затова не може да "
            u"бъде прочетен; нищо не е променено. Възстановете трезора от резервно копие."_s.arg(native(m_path)));

    QString password;
    // The password is read only after every check that needs no password has passed.
    if (!m_readPassword(&password))
        return fail(UsageOrFile, u"Не е въведена парола за достъп; нищо не е променено."_s);
    const auto wipePassword = qScopeGuard([&password] { MemoryWipe::release(password); });
    if (m_command == u"check"_s)
        return check(content, password);
    if (m_command == u"seal"_s)
        return seal(content, password);
    return unseal(content, password);
}

VaultTool::Exit VaultTool::readText(const QByteArray& content, const QString& password, QByteArray* text)
{
    const QString wrong
        = u"Грешна парола. Трезорът „%1“ не е променен; опитайте отново с паролата му за достъп."_s.arg(native(m_path));
    const QString damaged
        = u"Файлът „%1“ не съдържа цял трезор; нищо не е променено. Ако трезорът е разбъркан с "
          u"друго отместване, посочете го с --offset; иначе го възстановете от резервно копие."_s.arg(native(m_path));
    // Stays Damaged unless a readVault call below replaces it.
    Reading reading = Reading::Damaged;
    if (SealedVault::isSealed(content)) {
        // The password becomes a key of its CP1251 bytes, released as soon as open has used it.
        QByteArray key = Cp1251::encode(password);
        const SealedVault::Outcome outcome = SealedVault::open(content, key, text);
        MemoryWipe::release(key);
        if (outcome == SealedVault::Outcome::OutOfMemory)
            return fail(UsageOrFile,
                        u"Няма достатъчно свободна памет, за да се провери паролата за достъп; нищо "
                        u"не е променено. Затворете други програми и опитайте отново."_s);
        if (outcome == SealedVault::Outcome::WrongPassword)
            return fail(Refused, wrong);
        if (outcome == SealedVault::Outcome::Damaged)
            return fail(Refused, damaged);
        // Once opened, the text is plain, so it is read as a work file would be.
        reading = readVault(*text, Vault::Source::WorkFile, m_offset, password);
    } else {
        reading = readVault(content, Vault::Source::VaultFile, m_offset, password);
        // The vault must not only decode but also give back text that scrambles into exactly this
        // file; seal later relies on this when it compares its round trip with the content.
        if (reading == Reading::Whole && !VaultCodec::exactText(content, m_offset, text))
            return fail(Refused,
                        u"Файлът „%1“ не завършва като трезор, записан от Ravlen; нищо не е "
                        u"променено."_s.arg(native(m_path)));
    }
    if (reading == Reading::Whole)
        return Success;
    // Opened text that failed the vault reading is released here, before the failure is reported.
    MemoryWipe::release(*text);
    return fail(Refused, reading == Reading::Damaged ? damaged : wrong);
}

VaultTool::Exit VaultTool::check(const QByteArray& content, const QString& password)
{
    QByteArray text;
    const Exit read = readText(content, password, &text);
    // check needs only the verdict, so the text is released whatever readText returned.
    MemoryWipe::release(text);
    if (read != Success)
        return read;
    m_out = SealedVault::isSealed(content)
        ? u"Трезорът „%1“ е шифрован и е цял; паролата за достъп е вярна."_s.arg(native(m_path))
        : u"Трезорът „%1“ е разбъркан (не е шифрован) и е цял; паролата за достъп е вярна."_s.arg(native(m_path));
    return Success;
}

VaultTool::Exit VaultTool::seal(const QByteArray& content, const QString& password)
{
    QByteArray text;
    const auto wipeText = qScopeGuard([&text] { MemoryWipe::release(text); });
    if (const Exit read = readText(content, password, &text); read != Success)
        return read;
    QByteArray key = Cp1251::encode(password);
    SealedKey sealedKey;
    // Built with default parameters; any outcome other than Opened is reported as a lack of
    // memory.
    const SealedVault::Outcome made = SealedVault::makeKey(key, SealedVault::Parameters {}, &sealedKey);
    MemoryWipe::release(key);
    if (made != SealedVault::Outcome::Opened)
        return fail(UsageOrFile,
                    u"Няма достатъчно свободна памет, за да се шифрова трезорът; нищо не е променено. "
                    u"Затворете други програми и опитайте отново."_s);
    const QByteArray sealed = SealedVault::seal(text, sealedKey);
    // Proven before the scrambled file is replaced: the sealed one gives back exactly what it replaces.
    QByteArray again;
    // The sealed bytes are opened again with the same key and scrambled at m_offset. They must
    // equal the original content byte for byte, or the file is left as it was. The && skips the
    // re-encoding when opening fails.
    const bool same = SealedVault::open(sealed, sealedKey, &again) == SealedVault::Outcome::Opened
        && VaultCodec::encodeFileContent(again, m_offset) == content;
    MemoryWipe::release(again);
    if (!same)
        return fail(UsageOrFile,
                    u"Трезорът „%1“ не може да бъде шифрован без загуба, затова не е променен."_s.arg(native(m_path)));
    QString why;
    // If the write fails, the error message says the vault was not changed.
    if (!SafeFile::write(m_path, sealed, &why))
        return fail(UsageOrFile, u"%1\nТрезорът не е променен."_s.arg(why));
    m_out = u"Трезорът „%1“ е шифрован с паролата си за достъп."_s.arg(native(m_path));
    return Success;
}

VaultTool::Exit VaultTool::unseal(const QByteArray& content, const QString& password)
{
    QByteArray text;
    const auto wipeText = qScopeGuard([&text] { MemoryWipe::release(text); });
    if (const Exit read = readText(content, password, &text); read != Success)
        return read;
    // The text is scrambled with m_offset, which is the default unless --offset was given.
    QByteArray scrambled = VaultCodec::encodeFileContent(text, m_offset);
    QString why;
    const bool written = SafeFile::write(m_path, scrambled, &why);
    // The scrambled copy is released whether or not the write succeeded.
    MemoryWipe::release(scrambled);
    if (!written)
        return fail(UsageOrFile, u"%1\nТрезорът не е променен."_s.arg(why));
    m_out = u"Трезорът „%1“ вече не е шифрован: разбъркан е с отместване %2."_s.arg(native(m_path)).arg(m_offset);
    return Success;
}
