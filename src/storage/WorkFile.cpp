#include "WorkFile.h"

#include "MemoryWipe.h"
#include "SafeFile.h"
#include "TextFile.h"
#include "Vault.h"
#include "WorkFileSystem.h"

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
    const bool whole = Vault::isWhole(Vault::decode(content, Vault::Source::WorkFile, offset, nullptr, nullptr));
    MemoryWipe::release(content);
    return whole;
}

bool writeIdleMarker(const AppFolder& folder, int offset, const QString& marker, QString* error)
{
    if (SafeFile::entryExists(folder.workFile())) {
        QByteArray content;
        if (!isOwnRegularFile(folder.workFile(), nullptr) || !readText(folder, &content, nullptr))
            return true;
        MemoryWipe::release(content);
    }
    if (holdsVault(folder, offset))
        return true;
    return writeMarker(folder, marker, error);
}

void removeLeftovers(const AppFolder& folder)
{
    const QDir dir(folder.root());
    const QString workFile = QFileInfo(folder.workFile()).fileName();
    const QString record = QFileInfo(folder.workFileOwner()).fileName();
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!SafeFile::isTemporaryOf(workFile, name) && !SafeFile::isTemporaryOf(record, name))
            continue;
        const QString path = dir.filePath(name);
        QString why;
        if (!isPrivateRegularFile(path, &why))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadWrite)) {
            file.write(QByteArray(file.size(), '\0'));
            file.flush();
            syncToDisk(file);
            file.close();
        }
        QFile::remove(path);
    }
}

} // namespace WorkFile
