#include "WorkFile.h"

#include "Leftovers.h"
#include "MemoryWipe.h"
#include "SafeFile.h"
#include "TextFile.h"
#include "VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace WorkFile {

bool writeText(const AppFolder& folder, const QByteArray& text, QString* error)
{
    return SafeFile::write(folder.workFile(), text, error);
}

bool writeVault(const AppFolder& folder, const VaultText& vault, QString* error)
{
    QByteArray text = vault.serialize();
    const bool written = writeText(folder, text, error);
    MemoryWipe::release(text);
    return written;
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

bool holdsVault(const AppFolder& folder, int offset)
{
    QByteArray content;
    if (!readText(folder, &content, nullptr))
        return false;
    VaultText vault;
    QByteArray text = VaultCodec::withoutLineEndResidue(content, offset);
    const bool whole = VaultText::parse(text, &vault, nullptr);
    MemoryWipe::release(text);
    MemoryWipe::release(content);
    vault.wipe();
    return whole;
}

bool writeIdleMarker(const AppFolder& folder, int offset, const QString& marker, QString* error)
{
    if (holdsVault(folder, offset))
        return true;
    return writeMarker(folder, marker, error);
}

bool isPrivateRegularFile(const QString& path, QString* why)
{
    const QString name = QDir::toNativeSeparators(path);
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        *why = u"файлът „%1“ липсва."_s.arg(name);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *why = u"„%1“ не е обикновен файл."_s.arg(name);
        return false;
    }
    if (st.st_uid != ::getuid()) {
        *why = u"файлът „%1“ принадлежи на друг потребител на компютъра."_s.arg(name);
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = u"във файла „%1“ могат да пишат и други потребители на компютъра."_s.arg(name);
        return false;
    }
    return true;
}

void removeLeftovers(const AppFolder& folder)
{
    Leftovers::removeAll(folder);
}

} // namespace WorkFile
