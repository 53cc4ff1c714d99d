#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Ravlen.dat: the user count, then the names, then one empty field. The reader takes count + 1
// names, so the list always holds one entry more than the count; it never fails: a missing or short
// file gives the entries that reading it field by field would leave (a missing name repeats the last
// name read, or is empty when none was read).
struct UserList
{
    // A count beyond this is not believed: the reader stops repeating the last name there.
    static constexpr int MaxEntries = 10000;

    QString count; // as read: may be empty or not a number
    QStringList names;

    static UserList parse(const QByteArray& content, bool fileExists = true);
    static UserList read(const QString& path);

    // The count as a number reads it: leading and trailing spaces allowed, anything else gives 0.
    int countValue() const;

    QByteArray serialize() const;
    bool write(const QString& path, QString* error) const;
};
