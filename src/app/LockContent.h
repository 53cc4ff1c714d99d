#pragma once

#include <QByteArray>
#include <QString>

// What the single-instance lock file holds, the same on every system so that an application folder
// carried between them reads the same: the process, the program and the computer, a line each. The
// layout is the one QLockFile used, so a file left by an older start reads the same too.
namespace LockContent {

// This computer's name, as the file names it.
QString hostName();

// The record of this process.
QByteArray content();

// The computer named by a lock file this program wrote, or an empty text when the file is not one. The white
// space around the name is dropped: a line end that an editor on another system left is not part of it.
QString holderComputer(const QByteArray& bytes);

} // namespace LockContent
