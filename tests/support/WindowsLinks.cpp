/*
 * Win32 helpers that make and recognise reparse points and hard links for tests. makeJunction
 * creates an empty folder, opens it as a reparse point and writes a hand-built mount-point buffer
 * to it with FSCTL_SET_REPARSE_POINT. The other two helpers are single calls on paths turned wide
 * by WindowsFiles::wide.
 */
#include "WindowsLinks.h"

#include "storage/WindowsFiles.h"

#include <QByteArray>
#include <QDir>

#include <windows.h>

#include <winioctl.h>

#include <cstring>

using WindowsFiles::wide;

// Wine 8 makes a symbolic link as a Unix link and shows it as the file it points to, not as a reparse
// point; there the refusal cannot be seen.
bool WindowsLinks::isReparsePoint(const QString& path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool WindowsLinks::makeJunction(const QString& from, const QString& to)
{
    // The junction's folder must not exist yet; an existing one makes this fail.
    if (!::CreateDirectoryW(wide(from).c_str(), nullptr))
        return false;
    // BACKUP_SEMANTICS lets CreateFileW open a folder, and OPEN_REPARSE_POINT opens the entry
    // itself instead of anything it points to.
    HANDLE dir = ::CreateFileW(wide(from).c_str(),
                               GENERIC_WRITE,
                               0,
                               nullptr,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\??\\" + wide(QDir(to).absolutePath());
    const std::wstring print = wide(QDir(to).absolutePath());
    const USHORT substituteBytes = USHORT(substitute.size() * sizeof(wchar_t));
    const USHORT printBytes = USHORT(print.size() * sizeof(wchar_t));
    // The layout of REPARSE_DATA_BUFFER's mount point part, which MinGW's headers do not carry.
    struct Header
    {
        DWORD tag;
        USHORT dataLength;
        USHORT reserved;
        USHORT substituteOffset;
        USHORT substituteLength;
        USHORT printOffset;
        USHORT printLength;
    };
    // Zero-filled, so the terminator after each name is already in place.
    QByteArray buffer(qsizetype(sizeof(Header) + substituteBytes + printBytes + 2 * sizeof(wchar_t)), '\0');
    auto* header = reinterpret_cast<Header*>(buffer.data());
    header->tag = IO_REPARSE_TAG_MOUNT_POINT;
    // The length leaves out the 8 bytes of tag, dataLength and reserved. For a 4-character target,
    // the 16-byte header, 16-byte substitute, 8-byte print name and two 2-byte terminators make 44
    // bytes, so dataLength is 36.
    header->dataLength = USHORT(buffer.size() - 8);
    header->substituteOffset = 0;
    header->substituteLength = substituteBytes;
    header->printOffset = USHORT(substituteBytes + sizeof(wchar_t));
    header->printLength = printBytes;
    char* paths = buffer.data() + sizeof(Header);
    memcpy(paths, substitute.data(), substituteBytes);
    memcpy(paths + substituteBytes + sizeof(wchar_t), print.data(), printBytes);
    DWORD returned = 0;
    const bool made = ::DeviceIoControl(
        dir, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(dir);
    return made;
}

bool WindowsLinks::makeHardLink(const QString& existing, const QString& newName)
{
    return ::CreateHardLinkW(wide(newName).c_str(), wide(existing).c_str(), nullptr) != 0;
}
