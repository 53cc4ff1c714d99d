#include "MemoryWipe.h"

#include <cstring>

namespace MemoryWipe {

void zeroBytes(void* data, std::size_t bytes)
{
    // A plain memset before a free is a dead store the compiler may drop.
    ::explicit_bzero(data, bytes);
}

} // namespace MemoryWipe
