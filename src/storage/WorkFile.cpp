#include "WorkFile.h"

#include "Failure.h"
#include "Leftovers.h"
#include "MemoryWipe.h"
#include "SafeFile.h"
#include "SealedVault.h"
#include "TextFile.h"
#include "Vault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace WorkFile {

bool writeText(const AppFolder& folder, const QByteArray& text, QString* error)
{
    return SafeFile::write(folder.workFile(), text, error);
}

bool writeMarker(const AppFolder& folder, const QString& marker, QString* error)
{
    FieldWriter writer;
    writer.writeField(marker);
    return writeText(folder, writer.data(), error);
}

bool readText(const AppFolder& folder, QByteArray* text, QString* error)
{
    return SafeFile::read(folder.workFile(), text, error);
}

bool holdsVault(const AppFolder& folder, int offset)
{
    QByteArray content;
    if (!readText(folder, &content, nullptr))
        return false;
    // A sealed work file, even a damaged one, is a vault that was never put back: never overwritten.
    if (SealedVault::isSealed(content))
        return true;
    const bool whole = Vault::isWhole(Vault::decode(content, Vault::Source::WorkFile, offset, nullptr, nullptr));
    MemoryWipe::release(content);
    return whole;
}

bool writeIdleMarker(const AppFolder& folder, int offset, const QString& marker, QString* error)
{
    if (belongsToAnotherAccount(folder.workFile(), nullptr))
        return true;
    if (isRegularFile(folder.workFile())) {
        // One that cannot be read may hold a vault all the same.
        QByteArray content;
        if (!readText(folder, &content, nullptr))
            return true;
        MemoryWipe::release(content);
    }
    if (holdsVault(folder, offset))
        return true;
    return writeMarker(folder, marker, error);
}

void removeLeftovers(const AppFolder& folder)
{
    Leftovers::removeAll(folder);
}

bool belongsToAnotherAccount(const QString& path, QString* error)
{
    if (!isOwnedByAnotherAccount(path))
        return false;
    const QString account = ownerAccount(path);
    fail(error,
         u"Файлът %1 е на друг потребител на компютъра („%2“) и може да съдържа негов незатворен трезор. "
         u"Ravlen няма да го променя. Потребителят „%2“ трябва да стартира Ravlen, за да върне трезора си."_s.arg(
             QFileInfo(path).fileName(), account));
    // Another account's file is what the caller looks for, not a failure of the look.
    return true;
}

} // namespace WorkFile
