#pragma once

#include "storage/AppFolder.h"
#include "storage/Settings.h"

// The application folder and settings in force, chosen once at start (or by a test).
namespace AppContext {

const AppFolder& folder();
const Settings& settings();
void set(const AppFolder& folder, const Settings& settings);

} // namespace AppContext
