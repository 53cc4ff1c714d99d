#pragma once

#include "AppFolder.h"

#include <QStringList>

// What writes cut short (a kill, a power cut) leave behind: the temporary files of SafeFile, which may
// hold a whole vault, plain in the work file's or scrambled in a vault file's.
namespace Leftovers {

// Removes them from the application folder and from every user's folder in Users (a folder reached
// through a link is not looked into), as SafeFile::removeTemporaries does. Called at start, once the
// folder is this program's alone. Returns the paths removed.
QStringList removeAll(const AppFolder& folder);

} // namespace Leftovers
