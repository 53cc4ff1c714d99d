#include "CrashDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace CrashDumps {

void forbid()
{
    // Vaults, passwords and keys live in this process: no other process of the same account may read its
    // memory or trace it, and no crash writes it into a core file.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

} // namespace CrashDumps
