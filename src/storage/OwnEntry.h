#pragma once

#include <QString>

// An entry of the running account under a name, never followed when it is a link
// (OwnEntryPosix.cpp, OwnEntryWindows.cpp).
namespace OwnEntry {

enum class Kind { Folder, File };

// Whether the name holds an entry of that kind (not a link) whose owner is the running account; then
// *links is how many names the entry has.
bool check(const QString& path, Kind kind, unsigned* links);

} // namespace OwnEntry
