/*
 * Sets a vault aside in a new time-named file that never replaces an existing one, lists those in
 * a user's folder that still hold a whole vault, and copies one back over the user's vault file.
 * write() and of() share the name pattern and date format, so a file one writes is one the other
 * finds. Each method checks the user name through UserAccount::vaultFileOf before it touches a
 * path, and each buffer of vault bytes is wiped after use.
 */
#include "SetAsideVault.h"

#include "MemoryWipe.h"
#include "SafeFile.h"
#include "SealedVault.h"
#include "UserAccount.h"
#include "Vault.h"
#include "VaultCodec.h"
#include "WorkFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString NamePrefix = u"Незатворен трезор "_s;
// The time uses hyphens, so the file name holds no colon; of() parses the date back with this same
// format, so the two must change together.
const QString DateFormat = u"yyyy-MM-dd HH-mm-ss"_s;

const QRegularExpression& namePattern()
{
    // Built once on first use. Group 1 is the date that of() parses back, and the optional " (n)"
    // is the suffix write() adds on a name clash.
    static const QRegularExpression pattern(
        u"^Незатворен трезор (\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)( \\(\\d+\\))?\\.Dat$"_s);
    return pattern;
}

} // namespace

QString SetAsideVault::fileNameFor(const QDateTime& when)
{
    return NamePrefix + when.toString(DateFormat) + u".Dat"_s;
}

bool SetAsideVault::write(const AppFolder& folder,
                          const QString& userName,
                          const QByteArray& workText,
                          int offset,
                          SetAsideVault* written,
                          QString* error)
{
    QString dir = folder.root();
    if (!userName.isEmpty()) {
        QString vaultFile;
        // Here this only rejects a name that cannot own a vault; the path it gives is not used.
        if (!UserAccount::vaultFileOf(folder, userName, &vaultFile, error))
            return false;
        dir = folder.userFolder(userName);
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString base = fileNameFor(now);
    QString path = QDir(dir).filePath(base);
    // A second set-aside in the same second gets "... (2).Dat", a third "... (3).Dat"; chopped(4)
    // drops ".Dat" before the suffix.
    for (int n = 2; SafeFile::entryExists(path); ++n)
        path = QDir(dir).filePath(base.chopped(4) + u" (%1).Dat"_s.arg(n));
    if (!userName.isEmpty() && !folder.checkInside(path, error))
        return false;
    // A sealed work file is already a sealed vault file: set aside as it is.
    QByteArray content = SealedVault::isSealed(workText) ? workText : VaultCodec::encodeFileContent(workText, offset);
    const bool ok = SafeFile::write(path, content, error);
    MemoryWipe::release(content);
    if (!ok)
        return false;
    // Filled only on success, with the same moment that named the file.
    if (written)
        *written = {path, userName, now};
    return true;
}

QList<SetAsideVault> SetAsideVault::of(const AppFolder& folder, const QString& userName, int offset)
{
    QList<SetAsideVault> found;
    QString vaultFile;
    // A name that cannot own a vault gives an empty list, not an error.
    if (!UserAccount::vaultFileOf(folder, userName, &vaultFile, nullptr))
        return found;
    const QDir dir(folder.userFolder(userName));
    for (const QString& name : dir.entryList({u"*.Dat"_s}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = namePattern().match(name);
        if (!match.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        QString why;
        if (!WorkFile::isPrivateRegularFile(path, &why))
            continue;
        QByteArray content;
        if (!SafeFile::read(path, &content, nullptr))
            continue;
        // A sealed one is whole only to its password: its header is what can be checked here.
        const bool whole = SealedVault::isSealed(content)
            ? SealedVault::checkHeader(content)
            : Vault::isWhole(Vault::decode(content, Vault::Source::VaultFile, offset, nullptr, nullptr));
        MemoryWipe::release(content);
        if (!whole)
            continue;
        // The " (n)" suffix is not read, so files that clashed share the same time.
        found.append({path, userName, QDateTime::fromString(match.captured(1), DateFormat)});
    }
    // Newest first; equal times are ordered by path, descending, so the order does not depend on
    // the directory listing.
    std::sort(found.begin(), found.end(), [](const SetAsideVault& a, const SetAsideVault& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    return found;
}

bool SetAsideVault::putBack(const AppFolder& folder, QString* error) const
{
    QString vaultFile;
    if (!UserAccount::vaultFileOf(folder, userName, &vaultFile, error))
        return false;
    QByteArray content;
    if (!SafeFile::read(path, &content, error))
        return false;
    // The set-aside file is removed only after this write succeeds, so a failure leaves it in
    // place to be put back later.
    const bool written = SafeFile::write(vaultFile, content, error);
    MemoryWipe::release(content);
    if (!written)
        return false;
    QFile::remove(path);
    return true;
}
