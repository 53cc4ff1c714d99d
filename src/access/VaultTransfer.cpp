/*
 * Thin transfers between a user's vault file and the work file. VaultCodec uses the offset from
 * the current settings, and the work file path comes from the current folder. decode and
 * scrambleIntoVault refuse an empty vault path before touching any file. Each function passes its
 * callee's error text straight through.
 */
#include "VaultTransfer.h"

#include "app/AppContext.h"
#include "storage/Cp1251.h"
#include "storage/SafeFile.h"
#include "storage/TextFile.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

using namespace Qt::StringLiterals;

namespace {

// Returns true when it refuses, meaning the caller must stop. error may be null.
bool refuseWithoutFile(const QString& vaultFile, QString* error)
{
    if (!vaultFile.isEmpty())
        return false;
    if (error)
        *error = u"Не е посочен файл на потребителя."_s;
    return true;
}

} // namespace

namespace VaultTransfer {

bool decode(const QString& vaultFile, QString* text, QString* error)
{
    if (refuseWithoutFile(vaultFile, error))
        return false;
    QByteArray plain;
    if (!VaultCodec::decodeFile(vaultFile, AppContext::settings().offset, &plain, error))
        return false;
    *text = Cp1251::decode(plain);
    return true;
}

bool printIntoWorkFile(const QString& text, QString* error)
{
    // printLine writes the text followed by its line end, so the work file holds exactly one line.
    FieldWriter writer;
    writer.printLine(text);
    return WorkFile::writeText(AppContext::folder(), writer.data(), error);
}

bool loadWorkFile(QByteArray* content, QString* error)
{
    return SafeFile::read(AppContext::folder().workFile(), content, error);
}

bool scrambleIntoVault(const QString& vaultFile, const QByteArray& text, QString* error)
{
    if (refuseWithoutFile(vaultFile, error))
        return false;
    return VaultCodec::encodeFile(vaultFile, text, AppContext::settings().offset, error);
}

} // namespace VaultTransfer
