#pragma once

#include <QString>

// One piece of a path below the application folder, as the system has it, never followed when it is a
// link (AppFolderPiecePosix.cpp, AppFolderPieceWindows.cpp).
namespace AppFolderPiece {

enum class Kind { Missing, Link, Folder, Other };

// False, with the reason as the end of a sentence, when the piece cannot be looked at.
bool inspect(const QString& path, Kind* kind, QString* error);

} // namespace AppFolderPiece
