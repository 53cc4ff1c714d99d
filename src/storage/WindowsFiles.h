#pragma once

#include <QByteArray>
#include <QString>

#include <windows.h>

#include <string>

// What the Windows side of the storage shares: wide paths (a Cyrillic name must not pass through the
// ANSI code page), the reasons of failed calls as Bulgarian sentence ends, and the owner-only security
// that the program's files and folders are created with.
namespace WindowsFiles {

// The path as the wide calls take it, with the Windows separator.
std::wstring wide(const QString& path);

// The reason for a GetLastError() value, as the end of a sentence.
QString reason(DWORD error);

// The security descriptor text that gives the running account, and nobody else, full access; an
// empty text when the account cannot be found. inherit: children of a folder get the same.
std::wstring ownerOnlyDescriptor(bool inherit);

// The running account's SID, as a byte copy of the SID.
QByteArray currentUserSid();

// Closes a handle when the scope ends.
class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE)
        : m_handle(handle)
    {
    }
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return m_handle; }
    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    void adopt(HANDLE handle)
    {
        close();
        m_handle = handle;
    }
    // Hands the handle over, to be closed by its new holder.
    HANDLE release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes now; false (with GetLastError() set) when closing failed.
    bool close()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
            return true;
        return ::CloseHandle(handle) != 0;
    }

private:
    HANDLE m_handle;
};

// Owner-only security for CreateFileW and CreateDirectoryW; valid while the object lives. Falls back to
// the folder's inherited security (a null pointer) when the descriptor cannot be made.
class OwnerOnly
{
public:
    explicit OwnerOnly(bool inherit);
    ~OwnerOnly();
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return m_descriptor ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes = {};
};

// The entry under a name, never followed when it is a link or junction.
struct Entry
{
    bool exists = false;
    DWORD attributes = 0;
    DWORD links = 0;
    DWORD error = ERROR_SUCCESS; // when exists is false: ERROR_FILE_NOT_FOUND or why it could not be seen
};
Entry inspect(const QString& path);

} // namespace WindowsFiles
