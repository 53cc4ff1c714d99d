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

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool belongsToAnotherAccount(const QString& path, QString* why)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid == ::getuid())
        return false;
    const QString account = ownerAccount(path);
    if (why)
        *why = u"Файлът %1 е на друг потребител на компютъра („%2“) и може да съдържа негов незатворен трезор. "
               u"Ravlen няма да го променя. Потребителят „%2“ трябва да стартира Ravlen, за да върне трезора си."_s.arg(
                   QFileInfo(path).fileName(), account);
    return true;
}

bool isRegularFile(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString ownerAccount(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (const passwd* entry = ::getpwuid(st.st_uid))
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(st.st_uid);
}

void removeLeftovers(const AppFolder& folder)
{
    Leftovers::removeAll(folder);
}

} // namespace WorkFile
