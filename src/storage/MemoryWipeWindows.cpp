#include "MemoryWipe.h"

#include <windows.h>

namespace MemoryWipe {

void zeroBytes(void* data, std::size_t bytes)
{
    // A plain memset before a free is a dead store the compiler may drop.
    ::SecureZeroMemory(data, bytes);
}

} // namespace MemoryWipe
