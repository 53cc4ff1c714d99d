#pragma once

// A crash of a process that holds an open vault must not leave a copy of its memory (the plain vault,
// the master password) in a dump file where it might stay for good.
namespace CrashDumps {

// Keeps this process out of the system's crash dumps as far as the system allows; called once, early.
void forbid();

} // namespace CrashDumps
