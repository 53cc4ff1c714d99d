#pragma once

#include <QByteArray>
#include <QString>

// What the single-instance lock file holds, the same on every system so that an application folder
// carried between them reads the same: the process, the program and the computer, a line each. The
// layout is the one QLockFile used, so a file left by an older start reads the same too.
namespace LockContent {

// How the computer's name is taken from a file: as it stands, or with the white space around it dropped.
enum class HostName { AsWritten, Trimmed };

// This computer's name, as the file names it.
QString hostName();

// The record of this process.
QByteArray content();

// The computer named by a lock file this program wrote, or an empty text when the file is not one.
QString holderComputer(const QByteArray& bytes, HostName read = HostName::AsWritten);

} // namespace LockContent
