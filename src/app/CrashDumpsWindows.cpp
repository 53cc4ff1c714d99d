#include "CrashDumps.h"

#include <windows.h>

namespace {

// Windows Error Reporting writes its dump from the default handler of an unhandled exception; a
// process that ends itself first never reaches it.
LONG WINAPI endWithoutDump(EXCEPTION_POINTERS* exception)
{
    ::TerminateProcess(::GetCurrentProcess(), exception ? exception->ExceptionRecord->ExceptionCode : 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

namespace CrashDumps {

void forbid()
{
    // No error box either, which would keep the crashed process (and its memory) alive until answered.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter(endWithoutDump);
}

} // namespace CrashDumps
