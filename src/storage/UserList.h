#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Ravlen.dat: the user count, then the names, then one empty field. The reader takes count + 1
// names, so the list always holds one entry more than the count; a missing or short file gives the
// entries that reading it field by field would leave (a missing name repeats the last name read, or
// is empty when none was read).
struct UserList
{
    // A count beyond the names in the file is not believed this far: the repetition of the last name
    // stops here. Names the file really holds are all read, however many.
    static constexpr int MaxEntries = 10000;
    // A name becomes a folder's name and, with ".Dat", its vault file's; no system takes a file name of
    // more than 255 characters, so no user could ever have been made with a longer name.
    static constexpr int MaxNameLength = 255 - 4;

    QString count; // as read: may be empty or not a number
    QStringList names; // the entries the login window lists
    // Names the file holds after the listed ones, which a count too small (or not a number) leaves
    // unread; the closing empty field is not among them. They are not listed, but never lost.
    QStringList unlisted;

    static UserList parse(const QByteArray& content, bool fileExists = true);
    // A missing file is no error: it gives the one empty entry. A file that exists but cannot be read
    // (no permission, a folder, a link, a pipe, too large) is: false with a sentence naming the file,
    // and *list left as it was. Nothing may then be written over the file. So is a file with a name
    // longer than MaxNameLength, which the program did not write; the sentence names its line.
    static bool read(const QString& path, UserList* list, QString* error);

    // The list to write when a user is added: the listed entries, then the unlisted names, then the
    // new name, under a count that makes the next reading list every one of them. For a list whose
    // count matched its entries this is the old count plus one, as it always was.
    UserList withUser(const QString& name) const;

    QByteArray serialize() const;
    bool write(const QString& path, QString* error) const;
};
