#include "CrashDumps.h"

namespace CrashDumps {

void forbid()
{
    // On Linux a core dump goes where the system's own settings send it; the program leaves them as
    // the administrator made them.
}

} // namespace CrashDumps
