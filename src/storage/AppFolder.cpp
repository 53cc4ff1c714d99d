#include "AppFolder.h"

using namespace Qt::StringLiterals;

AppFolder::AppFolder(QString root)
    : m_root(std::move(root))
{
    // A root given with a trailing separator would otherwise give "//" in every path.
    while (m_root.size() > 1 && m_root.endsWith(u'/'))
        m_root.chop(1);
}

QString AppFolder::workFile() const
{
    return m_root + u"/Data1.dat"_s;
}

QString AppFolder::userListFile() const
{
    return m_root + u"/Ravlen.dat"_s;
}

QString AppFolder::templateVault() const
{
    return m_root + u"/MatricaZaFiles.dat"_s;
}

QString AppFolder::settingsFile() const
{
    return m_root + u"/Ravlen.ini"_s;
}

QString AppFolder::usersFolder() const
{
    return m_root + u"/Users"_s;
}

QString AppFolder::relativeUserFolder(const QString& userName)
{
    return u"/Users/"_s + userName;
}

QString AppFolder::relativeVaultFile(const QString& userName)
{
    return relativeUserFolder(userName) + u'/' + userName + u".Dat"_s;
}

QString AppFolder::userFolder(const QString& userName) const
{
    return m_root + relativeUserFolder(userName);
}

QString AppFolder::vaultFile(const QString& userName) const
{
    return m_root + relativeVaultFile(userName);
}
