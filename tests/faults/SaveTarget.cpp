/*
 * Sets up one kind of program save for fault tests and runs it. The constructor builds the old and
 * new contents in memory. prepare writes the old state into the application folder, save then
 * performs the program's own save of the new content, and path, currentBytes and leftNothing let a
 * test inspect what the save left behind. prepare must run before save, on the same folder.
 */
#include "SaveTarget.h"

#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/UserAccount.h"
#include "storage/UserList.h"
#include "storage/VaultCodec.h"
#include "storage/VaultText.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString OwnerName = u"Иван"_s;
const QString NewUserName = u"Мария"_s;

// A vault whose text is about the given size: the passwords carry the bulk.
VaultText vaultOfSize(const QString& master, qsizetype size)
{
    VaultText vault;
    vault.masterPassword = master;
    // Splits the requested size evenly over the slots, e.g. 600 over 20 slots gives passwords of
    // 30 characters; the remainder is dropped and the other fields add to the total, so the result
    // is only about that size.
    const qsizetype each = size / VaultText::SlotCount;
    for (int s = 0; s < VaultText::SlotCount; ++s) {
        Slot& slot = vault.slotList[s];
        slot.location = u"https://example.org/%1, \"вход\""_s.arg(s + 1);
        slot.userName = u"потребител%1"_s.arg(s + 1);
        // Each slot repeats its own letter, counting up from Cyrillic а, so no two slots hold the
        // same password.
        slot.password = QString(each, QChar(char16_t(u'а' + s)));
    }
    return vault;
}

::UserList listOfSize(qsizetype size)
{
    ::UserList list;
    // names[0] stays empty and the count leaves it out, as in the old list the constructor builds.
    list.names.append(QString());
    // Adds names until the estimated written size reaches the target, so by this estimate the list
    // is at least that large.
    for (qsizetype written = 0, i = 0; written < size; ++i) {
        list.names.append(u"Потребител номер %1 с дълго име, за да расте списъкът"_s.arg(i));
        written += list.names.last().size() + 4; // the quotes and CR LF
    }
    list.count = QString::number(list.names.size() - 1);
    return list;
}

} // namespace

SaveTarget::SaveTarget(Kind kind, const AppFolder& folder, qsizetype newSize)
    : m_kind(kind)
    , m_folder(folder)
{
    const int offset = Settings::DefaultOffset;
    switch (kind) {
    case Vault:
        // The Vault kind also keeps the plain text, because save hands plain text to
        // VaultCodec::encodeFile, while m_new holds the encoded bytes for comparison.
        m_old = VaultCodec::encodeFileContent(vaultOfSize(u"старо"_s, 600).serialize(), offset);
        m_newPlain = vaultOfSize(u"ново"_s, newSize).serialize();
        m_new = VaultCodec::encodeFileContent(m_newPlain, offset);
        break;
    case UserList: {
        ::UserList old;
        old.count = u"1"_s;
        old.names = {QString(), OwnerName};
        m_old = old.serialize();
        m_new = listOfSize(newSize).serialize();
        break;
    }
    case WorkFile:
        m_old = vaultOfSize(u"старо"_s, 600).serialize();
        m_new = vaultOfSize(u"ново"_s, newSize).serialize();
        break;
    // This kind has no old content; the new account is created from the template written in
    // prepare.
    case NewUserCopy:
        // The template itself is what is copied, so it carries the size.
        m_new = VaultCodec::encodeFileContent(vaultOfSize(QString(), newSize).serialize(), offset);
        break;
    }
}

bool SaveTarget::prepare()
{
    QString error;
    // Reports a failure through QTest with the error text and passes the result on; after a failed
    // mkpath the error text is still empty.
    const auto written = [&](bool ok) {
        if (!ok)
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return ok;
    };
    if (!QDir().mkpath(m_folder.usersFolder()))
        return written(false);
    switch (m_kind) {
    case Vault:
        // The owner's private folder must exist before the vault file inside it can be written.
        return written(SafeFile::makePrivateFolder(m_folder.userFolder(OwnerName), &error)
                       && SafeFile::write(path(), m_old, &error));
    case UserList:
    case WorkFile:
        return written(SafeFile::write(path(), m_old, &error));
    case NewUserCopy:
        return written(SafeFile::write(m_folder.templateVault(), m_new, &error));
    }
    // Reached only with a Kind outside the four cases.
    return false;
}

bool SaveTarget::save(QString* error) const
{
    switch (m_kind) {
    case Vault:
        return VaultCodec::encodeFile(path(), m_newPlain, Settings::DefaultOffset, error);
    case UserList:
        return ::UserList::parse(m_new).write(path(), error);
    case WorkFile:
        return WorkFile::writeText(m_folder, m_new, error);
    case NewUserCopy:
        return UserAccount::create(m_folder, NewUserName, error);
    }
    return false;
}

QString SaveTarget::path() const
{
    switch (m_kind) {
    case Vault:
        return m_folder.vaultFile(OwnerName);
    case UserList:
        return m_folder.userListFile();
    case WorkFile:
        return m_folder.workFile();
    case NewUserCopy:
        return m_folder.vaultFile(NewUserName);
    }
    return {};
}

QByteArray SaveTarget::currentBytes() const
{
    QFile file(path());
    // A missing or unreadable file gives an empty array, which looks the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool SaveTarget::leftNothing() const
{
    // No half-made user: neither the folder nor a temporary file from the copy.
    if (isCreation())
        return !QFileInfo::exists(m_folder.userFolder(NewUserName));
    const QFileInfo target(path());
    const QStringList beside = target.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Lists every file beside the target, hidden and system ones included, whose name contains the
    // target's name. Only the target alone passes, so a leftover whose name contains the target's
    // name, or an absent target, fails.
    return beside.filter(target.fileName()) == QStringList {target.fileName()};
}

QString SaveTarget::name(Kind kind)
{
    switch (kind) {
    case Vault:
        return u"vault file"_s;
    case UserList:
        return u"user list"_s;
    case WorkFile:
        return u"work file"_s;
    case NewUserCopy:
        return u"new user's copy of the template"_s;
    }
    return {};
}
