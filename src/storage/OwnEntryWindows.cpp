/*
 * Refuses reparse points and devices by their attributes before asking for the owner. It then
 * compares the owner SID with the running user's and sets *links only when every check passes.
 */
#include "OwnEntry.h"

#include "WindowsFiles.h"

#include <aclapi.h>

namespace OwnEntry {

bool check(const QString& path, Kind kind, unsigned* links)
{
    const WindowsFiles::Entry entry = WindowsFiles::inspect(path);
    if (!entry.exists || (entry.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return false;
    if (bool(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != (kind == Kind::Folder))
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = WindowsFiles::wide(path);
    if (::GetNamedSecurityInfoW(
            wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    QByteArray self = WindowsFiles::currentUserSid();
    // The owner SID points into the descriptor, so it is compared before LocalFree.
    const bool own = owner && !self.isEmpty() && ::EqualSid(owner, static_cast<PSID>(self.data()));
    ::LocalFree(descriptor);
    if (!own)
        return false;
    *links = unsigned(entry.links);
    return true;
}

} // namespace OwnEntry
