#pragma once

#include <QString>

// The sentences with which a failed file operation is reported, in Bulgarian whatever the system's
// language: the reason and the file it concerns. They follow a sentence that says in the user's words
// what did not happen (the vault was not saved, the user was not created), so they repeat no verb of it.
namespace FileMessages {

// The reason for an errno value, as the end of a sentence ("няма място на диска"); never the system's
// own text, which is in the system's language.
QString reason(int errorNumber);

// Why a file that exists cannot be used as a data file: a folder, a link (a "препратка" to the user)
// or another special file.
QString folderInstead();
QString linkRefused();
QString notRegular();
QString tooLarge(qint64 limit);

// "Причина: <why> (файл „<path>“)." for a file that could not be written or read.
QString cannotWrite(const QString& path, const QString& why);
QString cannotRead(const QString& path, const QString& why);
// "Причина: <why> (папка „<path>“)."
QString cannotMakeFolder(const QString& path, const QString& why);
// Whether a message gives a full disk as its reason: the next step is then to free some room.
bool saysDiskFull(const QString& message);
// The next step after a failure with the given reason, ending in what to do again:
// "Освободете място на диска и <retry>." for a full disk, else "Отстранете причината и <retry>."
QString retryStep(const QString& message, const QString& retry);

// "няма папка „<folder>“", as a reason.
QString missingFolder(const QString& folder);

} // namespace FileMessages
