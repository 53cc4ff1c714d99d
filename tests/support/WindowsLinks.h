#pragma once

#include <QString>

// What Windows puts where a data file or folder belongs, made the way its own tools make it, for the
// suites of the Windows side.
namespace WindowsLinks {

// True when the entry is a reparse point (a symbolic link or a junction), not followed.
bool isReparsePoint(const QString& path);

// A junction (a mount point reparse point) from `from` to the folder `to`, the way mklink /J makes one.
// False when the file system makes none.
bool makeJunction(const QString& from, const QString& to);

// A second name for an existing file, the way mklink /H makes one.
bool makeHardLink(const QString& existing, const QString& newName);

} // namespace WindowsLinks
