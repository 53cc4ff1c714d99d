#include "Failure.h"
#include "WindowsFiles.h"
#include "WorkFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <aclapi.h>
#include <sddl.h>

using namespace Qt::StringLiterals;

namespace {

constexpr ACCESS_MASK WriteRights
    = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;

// The accounts that stand above every file of the computer, as root does on Linux: the system itself
// and the administrators, whom no file's security keeps out (they can take any file over).
bool isMachineAuthority(PSID sid)
{
    return ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// The owner's own rights, whoever the owner is; the owner is checked on its own.
bool isOwnerStandIn(PSID sid)
{
    return ::IsWellKnownSid(sid, WinCreatorOwnerSid) || ::IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
}

} // namespace

namespace WorkFile {

// The closest that Windows has to the owner and mode check of Linux: the file's owner is the running
// account, and its security grants no other account (the system and the administrators aside) a right
// to change it.
bool isPrivateRegularFile(const QString& path, QString* error)
{
    const QString name = QDir::toNativeSeparators(path);
    const WindowsFiles::Entry entry = WindowsFiles::inspect(path);
    if (!entry.exists)
        return fail(error, u"файлът „%1“ липсва."_s.arg(name));
    if (entry.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return fail(error, u"„%1“ не е обикновен файл."_s.arg(name));
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = WindowsFiles::wide(path);
    if (::GetNamedSecurityInfoW(wide.data(),
                                SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner,
                                nullptr,
                                &dacl,
                                nullptr,
                                &descriptor)
        != ERROR_SUCCESS)
        return fail(error, u"правата върху файла „%1“ не могат да бъдат проверени."_s.arg(name));
    QByteArray self = WindowsFiles::currentUserSid();
    const PSID selfSid = self.isEmpty() ? nullptr : static_cast<PSID>(self.data());
    const auto done = [descriptor](bool result) {
        ::LocalFree(descriptor);
        return result;
    };
    if (!selfSid || !owner || !::EqualSid(owner, selfSid)) {
        fail(error, u"файлът „%1“ принадлежи на друг потребител на компютъра."_s.arg(name));
        return done(false);
    }
    // No list at all lets everyone do everything.
    bool othersMayWrite = dacl == nullptr;
    for (DWORD i = 0; dacl && i < dacl->AceCount && !othersMayWrite; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = reinterpret_cast<PSID>(&allowed->SidStart);
        if (!(allowed->Mask & WriteRights) || ::EqualSid(sid, selfSid) || isMachineAuthority(sid)
            || isOwnerStandIn(sid))
            continue;
        othersMayWrite = true;
    }
    if (othersMayWrite) {
        fail(error, u"във файла „%1“ могат да пишат и други потребители на компютъра."_s.arg(name));
        return done(false);
    }
    return done(true);
}

namespace {

// The owner of the file as a byte copy of its SID; empty when it cannot be read.
QByteArray ownerOf(const QString& path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = WindowsFiles::wide(path);
    if (::GetNamedSecurityInfoW(
            wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return {};
    QByteArray copy;
    if (owner && ::IsValidSid(owner))
        copy = QByteArray(static_cast<const char*>(owner), qsizetype(::GetLengthSid(owner)));
    ::LocalFree(descriptor);
    return copy;
}

bool isPlainFile(const QString& path)
{
    const WindowsFiles::Entry entry = WindowsFiles::inspect(path);
    return entry.exists
        && !(entry.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

} // namespace

// Another account's file: its owner is known and is neither the running account nor one that stands
// above every file (the administrators own files that an administrator's programs create).
bool isOwnedByAnotherAccount(const QString& path)
{
    if (!isPlainFile(path))
        return false;
    QByteArray owner = ownerOf(path);
    QByteArray self = WindowsFiles::currentUserSid();
    if (owner.isEmpty() || self.isEmpty())
        return false;
    const PSID ownerSid = static_cast<PSID>(owner.data());
    return !::EqualSid(ownerSid, static_cast<PSID>(self.data())) && !isMachineAuthority(ownerSid);
}

bool isRegularFile(const QString& path)
{
    return isPlainFile(path);
}

QString ownerAccount(const QString& path)
{
    QByteArray owner = ownerOf(path);
    if (owner.isEmpty())
        return {};
    const PSID sid = static_cast<PSID>(owner.data());
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return QString::fromWCharArray(name, int(nameSize));
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text))
        return {};
    const QString result = QString::fromWCharArray(text);
    ::LocalFree(text);
    return result;
}

} // namespace WorkFile
