#include "WorkFile.h"

#include "SafeFile.h"
#include "TextFile.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace WorkFile {

bool writeText(const AppFolder& folder, const QByteArray& text, QString* error)
{
    return SafeFile::write(folder.workFile(), text, error);
}

bool writeVault(const AppFolder& folder, const VaultText& vault, QString* error)
{
    return writeText(folder, vault.serialize(), error);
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

bool readVault(const AppFolder& folder, VaultText* vault, QString* error)
{
    QByteArray text;
    if (!readText(folder, &text, error))
        return false;
    QString why;
    if (!VaultText::parse(text, vault, &why)) {
        if (error)
            *error = u"Работният файл „%1“: %2"_s.arg(QDir::toNativeSeparators(folder.workFile()), why);
        return false;
    }
    return true;
}

} // namespace WorkFile
