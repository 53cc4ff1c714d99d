/*
 * Wraps the Win32 calls the storage needs: wide native paths, GetLastError codes turned into
 * message ends, and entries inspected without following reparse points. currentUserSid feeds
 * ownerOnlyDescriptor, whose SDDL text OwnerOnly turns into SECURITY_ATTRIBUTES.
 */
#include "WindowsFiles.h"

#include "FileMessages.h"

#include <QDir>

#include <cerrno>
#include <sddl.h>

using namespace Qt::StringLiterals;

namespace WindowsFiles {

std::wstring wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

QString reason(DWORD error)
{
    // The reasons the POSIX side also knows keep the same words.
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileMessages::reason(ENOSPC);
    case ERROR_ACCESS_DENIED:
        return FileMessages::reason(EACCES);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return FileMessages::reason(ENOENT);
    case ERROR_WRITE_PROTECT:
        return FileMessages::reason(EROFS);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return u"файлът е отворен от друга програма"_s;
    case ERROR_FILENAME_EXCED_RANGE:
        return FileMessages::reason(ENAMETOOLONG);
    case ERROR_INVALID_NAME:
        return u"името не е позволено в Windows"_s;
    default:
        break;
    }
    // Codes not mapped above fall back to Qt's system message for the number.
    return qt_error_string(int(error));
}

QByteArray currentUserSid()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    Handle closer(token);
    // The first query passes no buffer only to learn the size, so its expected failure is ignored
    // and only a zero size counts.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    QByteArray buffer(qsizetype(size), '\0');
    if (!::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!::IsValidSid(sid))
        return {};
    // The SID points into the local buffer, so its GetLengthSid bytes are copied out before the
    // buffer goes.
    return QByteArray(static_cast<const char*>(sid), qsizetype(::GetLengthSid(sid)));
}

std::wstring ownerOnlyDescriptor(bool inherit)
{
    QByteArray sid = currentUserSid();
    if (sid.isEmpty())
        return {};
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(static_cast<PSID>(sid.data()), &text))
        return {};
    // With inherit the text reads D:P(A;OICI;FA;;;S-…), the account's SID string last: one allow
    // entry with full file access that files and subfolders inherit; without it the OICI flags are
    // left out.
    const std::wstring account(text);
    ::LocalFree(text);
    // Protected: nothing is inherited from the folder above.
    return L"D:P(A;" + std::wstring(inherit ? L"OICI" : L"") + L";FA;;;" + account + L")";
}

OwnerOnly::OwnerOnly(bool inherit)
{
    const std::wstring text = ownerOnlyDescriptor(inherit);
    // An empty text or a failed conversion leaves m_descriptor null, so attributes() hands out
    // null and the destructor frees nothing.
    if (text.empty()
        || !::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            text.c_str(), SDDL_REVISION_1, &m_descriptor, nullptr)) {
        m_descriptor = nullptr;
        return;
    }
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.lpSecurityDescriptor = m_descriptor;
    m_attributes.bInheritHandle = FALSE;
}

OwnerOnly::~OwnerOnly()
{
    // The descriptor made by the conversion is allocated by the system and is given back with
    // LocalFree.
    if (m_descriptor)
        ::LocalFree(m_descriptor);
}

Entry inspect(const QString& path)
{
    Entry entry;
    // Attributes only, with every kind of sharing: a file another program holds open is still seen.
    Handle handle(::CreateFileW(wide(path).c_str(),
                                FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
    if (!handle.isOpen()) {
        entry.error = ::GetLastError();
        // A name that cannot be opened even for its attributes may still be there.
        const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
        // The name exists but no handle could be opened; links is set to 1 since the real count
        // cannot be read.
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            entry.exists = true;
            entry.attributes = attributes;
            entry.links = 1;
        } else if (entry.error == ERROR_PATH_NOT_FOUND) {
            // A missing folder on the way means the name is missing too, so callers see the single
            // not-found code.
            entry.error = ERROR_FILE_NOT_FOUND;
        }
        return entry;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    // The entry was opened, so it exists, but its attributes and links stay zero.
    if (!::GetFileInformationByHandle(handle.get(), &info)) {
        entry.error = ::GetLastError();
        entry.exists = true;
        return entry;
    }
    entry.exists = true;
    entry.attributes = info.dwFileAttributes;
    entry.links = info.nNumberOfLinks;
    // Pipes, consoles and other non-disk handles get the device bit, which the regular-file tests
    // reject.
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK)
        entry.attributes |= FILE_ATTRIBUTE_DEVICE;
    return entry;
}

} // namespace WindowsFiles
