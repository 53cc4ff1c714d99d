/*
 * Holds the process-wide folder and settings in function-local statics, created on first use. set
 * replaces both. The references handed out stay valid and see every later set.
 */
#include "AppContext.h"

namespace {

AppFolder& currentFolder()
{
    static AppFolder folder;
    return folder;
}

Settings& currentSettings()
{
    static Settings settings;
    return settings;
}

} // namespace

namespace AppContext {

const AppFolder& folder()
{
    return currentFolder();
}

const Settings& settings()
{
    return currentSettings();
}

void set(const AppFolder& folder, const Settings& settings)
{
    currentFolder() = folder;
    currentSettings() = settings;
}

} // namespace AppContext
