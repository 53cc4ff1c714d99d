/*
 * Builds every program file path from one root folder, and checks that a given path stays under
 * that root. The check walks the path one piece at a time without following links.
 */
#include "AppFolder.h"

#include "AppFolderPiece.h"
#include "Failure.h"

#include <QDir>

using namespace Qt::StringLiterals;

// Trailing slashes are removed, but a lone "/" is kept: "/opt/r/" becomes "/opt/r", while "/"
// stays "/".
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

QString AppFolder::workFileOwner() const
{
    return m_root + u"/Data1.owner"_s;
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

QString AppFolder::userFolder(const QString& userName) const
{
    return usersFolder() + u'/' + userName;
}

QString AppFolder::vaultFile(const QString& userName) const
{
    return userFolder(userName) + u'/' + userName + u".Dat"_s;
}

bool AppFolder::checkInside(const QString& path, QString* error) const
{
    // For root "/opt/r" the prefix is "/opt/r/". A path equal to the root itself does not start
    // with it and fails.
    const QString prefix = m_root.endsWith(u'/') ? m_root : m_root + u'/';
    if (m_root.isEmpty() || !path.startsWith(prefix))
        return fail(error,
                    u"Причина: „%1“ е извън папката на Ravlen „%2“."_s.arg(QDir::toNativeSeparators(path),
                                                                           QDir::toNativeSeparators(m_root)));
    // For "/opt/r/Users/ann/ann.Dat" the pieces are Users, ann and ann.Dat. A path ending in a
    // slash leaves an empty last piece, which is refused.
    const QStringList pieces = path.mid(prefix.size()).split(u'/');
    // For root "/" this leaves walked empty, so the first step gives "/Users" rather than
    // "//Users".
    QString walked = m_root.endsWith(u'/') ? m_root.chopped(1) : m_root;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces.at(i);
        if (piece.isEmpty() || piece == u"."_s || piece == u".."_s)
            return fail(error,
                        u"Причина: „%1“ не е път към файл в папката на Ravlen."_s.arg(QDir::toNativeSeparators(path)));
        walked += u'/' + piece;
        AppFolderPiece::Kind kind = AppFolderPiece::Kind::Missing;
        QString reason;
        if (!AppFolderPiece::inspect(walked, &kind, &reason))
            return fail(error, u"Причина: %2 („%1“)."_s.arg(QDir::toNativeSeparators(walked), reason));
        // Once one piece is missing, nothing below it can exist yet, so the rest of the path
        // passes.
        if (kind == AppFolderPiece::Kind::Missing)
            return true;
        if (kind == AppFolderPiece::Kind::Link)
            return fail(error,
                        u"Причина: „%1“ е препратка към друго място, а Ravlen не следва препратки."_s.arg(
                            QDir::toNativeSeparators(walked)));
        // Only the last piece may be a file; every piece before it must be a folder.
        if (i + 1 < pieces.size() && kind != AppFolderPiece::Kind::Folder)
            return fail(error, u"Причина: „%1“ не е папка."_s.arg(QDir::toNativeSeparators(walked)));
    }
    return true;
}
