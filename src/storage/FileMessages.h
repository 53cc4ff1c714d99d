#pragma once

#include <QString>

// The sentences with which a failed file operation is reported: the file is named, and the common
// reasons are given in Bulgarian; a reason the program does not know keeps the system's own text.
namespace FileMessages {

// The reason for an errno value, as the end of a sentence ("няма място на диска").
QString reason(int errorNumber);

// Why a file that exists cannot be used as a data file: a folder, a link or another special file.
QString folderInstead();
QString linkRefused();
QString notRegular();
QString tooLarge(qint64 limit);

// "Файлът „<path>“ не може да бъде записан: <why>."
QString cannotWrite(const QString& path, const QString& why);
// "Файлът „<path>“ не може да бъде прочетен: <why>."
QString cannotRead(const QString& path, const QString& why);
// "Папката „<path>“ не може да бъде създадена: <why>."
QString cannotMakeFolder(const QString& path, const QString& why);
// "няма папка „<folder>“", as a reason.
QString missingFolder(const QString& folder);

} // namespace FileMessages
