/*
 * Sets up one replaced or created file for the fault suites. The constructor derives the old and
 * expected new bytes for the kind and size. prepare() writes the old state, save() runs the
 * program's real writer, and currentBytes() and leftNothing() check the outcome. Calls go
 * constructor, prepare, save, then the checks. Every kind resolves to its file through path().
 */
#include "SaveTarget.h"

#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/TextFile.h"
#include "storage/UserAccount.h"
#include "storage/UserList.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

// As the suites declare them, for the rows added here.
Q_DECLARE_METATYPE(SaveTarget::Kind)
Q_DECLARE_METATYPE(SaveTarget::Size)

namespace {

const QString OwnerName = u"Иван"_s;
const QString NewUserName = u"Мария"_s;
// 100 KiB, that is 102400 characters of bulk for a large vault or user list.
constexpr qsizetype LargeSize = 100 * 1024;

// A vault whose text is about the given size: the passwords carry the bulk.
Vault vaultOfSize(const QString& master, qsizetype size)
{
    Vault vault;
    vault.masterPassword = master;
    // If SlotCount is 20, LargeSize gives 5120 characters per password.
    const qsizetype each = size / Vault::SlotCount;
    for (int s = 0; s < Vault::SlotCount; ++s) {
        Slot& slot = vault.slotList[s];
        slot.location = u"https://example.org/%1, \"вход\""_s.arg(s + 1);
        slot.userName = u"потребител%1"_s.arg(s + 1);
        // A different letter per slot, so the slots differ from one another.
        slot.password = QString(each, QChar(char16_t(u'а' + s)));
    }
    return vault;
}

// Twenty slots filled as a user fills them: a few KiB of text.
Vault fullVault(const QString& master)
{
    Vault vault;
    vault.masterPassword = master;
    for (int s = 0; s < Vault::SlotCount; ++s) {
        const QString n = QString::number(s + 1);
        vault.slotList[s] = {u"https://вход.пример-%1.bg/профил/настройки, служебна поща №%1"_s.arg(n),
                             u"иван.петров.%1@пример.bg"_s.arg(n),
                             u"Пр0лет-%1-ябълка!Зима#"_s.arg(n)};
    }
    return vault;
}

// A vault as the size asks: the template's (only a master password), a full one, or a large one.
Vault vaultOf(SaveTarget::Size size, const QString& master)
{
    switch (size) {
    case SaveTarget::Small:
        // Small falls through to the vault below, which holds only the master password.
        break;
    case SaveTarget::Full:
        return fullVault(master);
    case SaveTarget::Large:
        return vaultOfSize(master, LargeSize);
    }
    Vault vault;
    vault.masterPassword = master;
    return vault;
}

::UserList listOf(const QStringList& entries)
{
    ::UserList list;
    list.names = entries;
    // The first name is an empty entry and is not counted: {"", OwnerName} gives count "1".
    list.count = QString::number(list.names.size() - 1);
    return list;
}

::UserList listOfSize(qsizetype size)
{
    QStringList names {QString()};
    for (qsizetype written = 0, i = 0; written < size; ++i) {
        names.append(u"Потребител номер %1 с дълго име, за да расте списъкът"_s.arg(i));
        // Stops once the estimated text reaches size, so the list ends up slightly over LargeSize.
        written += names.last().size() + 4; // the quotes and CR LF
    }
    return listOf(names);
}

} // namespace

SaveTarget::SaveTarget(Kind kind, Size size, const AppFolder& folder)
    : m_kind(kind)
    , m_folder(folder)
{
    // The same offset that save() uses, so m_new matches what the codec writes.
    const int offset = Settings::DefaultOffset;
    switch (kind) {
    case Vault:
        // The old vault has a different master and content, so every byte can differ. m_newPlain
        // is kept because save() encodes it itself.
        m_old = VaultCodec::encodeFileContent(fullVault(u"старо"_s).serialize(), offset);
        m_newPlain = vaultOf(size, u"ново"_s).serialize();
        m_new = VaultCodec::encodeFileContent(m_newPlain, offset);
        break;
    case WorkFile:
        m_old = fullVault(u"старо"_s).serialize();
        m_new = vaultOf(size, u"ново"_s).serialize();
        break;
    case Marker: {
        m_old = fullVault(u"старо"_s).serialize();
        // The marker as the program writes it: one field holding "1".
        FieldWriter marker;
        marker.writeField(u"1"_s);
        m_new = marker.data();
        break;
    }
    case UserList:
        // A small list goes from no user at all to the first one.
        m_old = size == Large ? listOf({QString(), OwnerName}).serialize() : listOf({QString()}).serialize();
        m_new = size == Large ? listOfSize(LargeSize).serialize() : listOf({QString(), OwnerName}).serialize();
        break;
    case NewUserCopy:
        // The template itself is what is copied, so it carries the size.
        m_new = VaultCodec::encodeFileContent(vaultOf(size, QString()).serialize(), offset);
        break;
    }
}

bool SaveTarget::prepare()
{
    QString error;
    const auto written = [&](bool ok) {
        // Fails the current test with the error text. That text is empty when only mkpath failed.
        if (!ok)
            QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return ok;
    };
    if (!QDir().mkpath(m_folder.usersFolder()))
        return written(false);
    switch (m_kind) {
    case Vault:
        // The owner's private folder must exist before its vault file can be written.
        return written(SafeFile::makePrivateFolder(m_folder.userFolder(OwnerName), &error)
                       && SafeFile::write(path(), m_old, &error));
    case UserList:
    case WorkFile:
    case Marker:
        return written(SafeFile::write(path(), m_old, &error));
    case NewUserCopy:
        // Writes the template, not the target: the copy made in save() must equal it.
        return written(SafeFile::write(m_folder.templateVault(), m_new, &error));
    }
    return false;
}

bool SaveTarget::save(QString* error) const
{
    switch (m_kind) {
    case Vault:
        // Encodes from the plain text, so the save goes through the codec.
        return VaultCodec::encodeFile(path(), m_newPlain, Settings::DefaultOffset, error);
    case UserList:
        // Parses and writes again, so the bytes come from the program's own list writer.
        return ::UserList::parse(m_new).write(path(), error);
    case WorkFile:
        return WorkFile::writeText(m_folder, m_new, error);
    case Marker:
        return WorkFile::writeMarker(m_folder, u"1"_s, error);
    case NewUserCopy:
        return UserAccount::create(m_folder, NewUserName, Settings::DefaultOffset, error);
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
    case Marker:
        return m_folder.workFile();
    case NewUserCopy:
        return m_folder.vaultFile(NewUserName);
    }
    return {};
}

QString SaveTarget::namedPath() const
{
    // For a new user, the message must name the folder, not the vault file.
    return QDir::toNativeSeparators(isCreation() ? m_folder.userFolder(NewUserName) : path());
}

QByteArray SaveTarget::currentBytes() const
{
    QFile file(path());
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
    // Hidden and system entries count too, so any stray file is seen.
    const QStringList beside = target.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    // filter() keeps every name that contains the target's name. A leftover such as a temporary
    // copy makes the list longer than the one expected entry.
    return beside.filter(target.fileName()) == QStringList {target.fileName()};
}

QList<SaveTarget::Size> SaveTarget::sizes(Kind kind)
{
    switch (kind) {
    case Marker:
        return {Small};
    case UserList:
        return {Small, Large};
    case Vault:
    case WorkFile:
    case NewUserCopy:
        break;
    }
    // Vault, WorkFile and NewUserCopy get every size.
    return {Small, Full, Large};
}

QString SaveTarget::name(Kind kind, Size size)
{
    const QString vaultSize = size == Small ? u"template-sized"_s : size == Full ? u"full"_s : u"large"_s;
    switch (kind) {
    case Vault:
        return u"vault file, %1"_s.arg(vaultSize);
    case WorkFile:
        return u"work file, %1 vault"_s.arg(vaultSize);
    case Marker:
        return u"work file, marker"_s;
    case UserList:
        return size == Small ? u"user list, one name"_s : u"user list, large"_s;
    case NewUserCopy:
        return u"new user's copy, %1 template"_s.arg(vaultSize);
    }
    return {};
}

void SaveTarget::addRows(std::initializer_list<Kind> kinds)
{
    // The column types are declared as metatypes at the top, so QTest can hold them.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Size>("size");
    for (const Kind kind : kinds) {
        for (const Size size : sizes(kind))
            QTest::newRow(qPrintable(name(kind, size))) << kind << size;
    }
}
