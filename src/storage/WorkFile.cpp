#include "WorkFile.h"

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

} // namespace WorkFile
