// The Windows side of SafeFile: the same promises as on Linux, made with the wide Windows calls.
#include "SafeFile.h"
#include "SafeFileNames.h"

#include "Failure.h"
#include "FileMessages.h"
#include "MemoryWipe.h"
#include "WindowsFiles.h"

#include <QDir>
#include <QFileInfo>

#include <aclapi.h>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using WindowsFiles::Handle;
using WindowsFiles::wide;

namespace {

// What stands under the name, for a message; the empty text when it is a plain file of one name.
// A link or a junction is a reparse point; a second name (a hard link) would let the file be read or
// changed through a path the program does not watch.
QString refusedKind(const WindowsFiles::Entry& entry, bool refuseHardLinks)
{
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return FileMessages::linkRefused();
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FileMessages::folderInstead();
    if (entry.attributes & FILE_ATTRIBUTE_DEVICE)
        return FileMessages::notRegular();
    if (refuseHardLinks && entry.links > 1)
        return u"файлът има и друго име (твърда връзка), а програмата не пише във файлове с повече от едно име"_s;
    return {};
}

bool isFolder(const QString& path)
{
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

QString temporaryName(const QString& path)
{
    const QByteArray random = SafeFile::randomPart();
    return path + QLatin1String(SafeFile::TemporaryInfix) + QString::fromLatin1(random);
}

// Overwrites the file with zeros in bounded pieces, however large it claims to be.
void overwriteWithZeros(HANDLE file, qint64 size)
{
    static const QByteArray zeros(64 * 1024, '\0');
    LARGE_INTEGER start = {};
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return;
    for (qint64 done = 0; done < size;) {
        const DWORD piece = DWORD(std::min<qint64>(size - done, zeros.size()));
        DWORD written = 0;
        // A full disk (a sparse file): what is left is removed all the same.
        if (!::WriteFile(file, zeros.constData(), piece, &written, nullptr) || written == 0)
            return;
        done += written;
    }
    ::FlushFileBuffers(file);
}

// Removes one leftover of a cut-short write; true when it is gone. Opened without following a link,
// with delete access and no sharing, so the name cannot be swapped for another file in between.
bool discardTemporary(const QString& path)
{
    const WindowsFiles::Entry entry = WindowsFiles::inspect(path);
    if (!entry.exists
        || (entry.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    Handle file(::CreateFileW(wide(path).c_str(),
                              GENERIC_READ | GENERIC_WRITE | DELETE,
                              0,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
    if (!file.isOpen())
        return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(file.get(), &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    const QByteArray self = WindowsFiles::currentUserSid();
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(
            file.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    // Another account's leftover is left to it.
    const bool own = owner && !self.isEmpty() && ::EqualSid(owner, static_cast<PSID>(const_cast<char*>(self.data())));
    ::LocalFree(descriptor);
    if (!own)
        return false;
    const qint64 size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // A file that is also another file must never be written, and one larger than any data file was not
    // written by this program in full: both are only removed.
    if (info.nNumberOfLinks == 1 && size <= SafeFile::MaxDataFileSize)
        overwriteWithZeros(file.get(), size);
    FILE_DISPOSITION_INFO dispose = {};
    dispose.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose, sizeof dispose) != 0;
}

bool writeAll(HANDLE file, const QByteArray& data, DWORD* error)
{
    const char* p = data.constData();
    for (qsizetype left = data.size(); left > 0;) {
        const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, p, chunk, &written, nullptr)) {
            *error = ::GetLastError();
            return false;
        }
        if (written == 0) {
            // A write of nothing must not be taken for progress.
            *error = ERROR_DISK_FULL;
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

} // namespace

namespace SafeFile {

QStringList removeTemporaries(const QString& folder)
{
    QStringList removed;
    // The names first: removing entries while the folder is read may skip some.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (isTemporaryName(name) && discardTemporary(QDir(folder).filePath(name)))
            removed.append(name);
    }
    return removed;
}

void failWritesPastTheSizeLimit()
{
    // Windows has no file size limit of a process: a write past what the disk holds fails as any other.
}

bool write(const QString& path, const QByteArray& data, QString* error)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty())
        return fail(error, FileMessages::cannotWrite(path, u"не е посочено име на файл"_s));
    const QString folder = info.absolutePath();
    if (!isFolder(folder))
        return fail(error, FileMessages::cannotWrite(path, FileMessages::missingFolder(folder)));
    const QString target = info.absoluteFilePath();

    // The move would replace a link, a folder or a device; none of them is a data file of ours.
    const WindowsFiles::Entry entry = WindowsFiles::inspect(target);
    if (entry.exists) {
        if (const QString refused = refusedKind(entry, true); !refused.isEmpty())
            return fail(error, FileMessages::cannotWrite(path, refused));
        // Windows itself refuses to replace such a file; said plainly, before anything is made.
        if (entry.attributes & FILE_ATTRIBUTE_READONLY)
            return fail(error, FileMessages::cannotWrite(path, u"файлът е отбелязан само за четене"_s));
    } else if (entry.error != ERROR_FILE_NOT_FOUND) {
        return fail(error, FileMessages::cannotWrite(path, WindowsFiles::reason(entry.error)));
    }

    WindowsFiles::OwnerOnly security(false);
    QString temporary;
    Handle file;
    DWORD why = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
        temporary = temporaryName(target);
        file.adopt(::CreateFileW(wide(temporary).c_str(),
                                 GENERIC_WRITE,
                                 0,
                                 security.attributes(),
                                 CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
        why = ::GetLastError();
        if (!file.isOpen() && why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!file.isOpen())
        return fail(error, FileMessages::cannotWrite(path, WindowsFiles::reason(why)));

    const auto failAfterCreating = [&](DWORD reason) {
        file.close();
        ::DeleteFileW(wide(temporary).c_str());
        return fail(error, FileMessages::cannotWrite(path, WindowsFiles::reason(reason)));
    };
    if (!writeAll(file.get(), data, &why))
        return failAfterCreating(why);
    // Until the flush has succeeded a write may still fail on its way to the disk; the old file must
    // stay until the new bytes are known to be there.
    if (!::FlushFileBuffers(file.get()))
        return failAfterCreating(::GetLastError());
    if (!file.close())
        return failAfterCreating(::GetLastError());
    // Write-through: the call returns once the new name is on the disk, the folder sync of Linux.
    if (!::MoveFileExW(
            wide(temporary).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return failAfterCreating(::GetLastError());
    return true;
}

bool read(const QString& path, QByteArray* data, QString* error, qint64 maxSize)
{
    // The link itself is opened, never what it points to, so that it can be refused.
    Handle file(::CreateFileW(wide(path).c_str(),
                              GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
    if (!file.isOpen()) {
        const DWORD why = ::GetLastError();
        const QString folder = QFileInfo(path).absolutePath();
        if ((why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) && isFolder(folder))
            return fail(error, u"Файлът „%1“ не съществува."_s.arg(QDir::toNativeSeparators(path)));
        if (why == ERROR_PATH_NOT_FOUND)
            return fail(error, FileMessages::cannotRead(path, FileMessages::missingFolder(folder)));
        // A folder cannot be opened as a file at all: name it as what it is.
        const WindowsFiles::Entry entry = WindowsFiles::inspect(path);
        if (entry.exists) {
            if (const QString refused = refusedKind(entry, false); !refused.isEmpty())
                return fail(error, FileMessages::cannotRead(path, refused));
        }
        return fail(error, FileMessages::cannotRead(path, WindowsFiles::reason(why)));
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(file.get(), &info))
        return fail(error, FileMessages::cannotRead(path, WindowsFiles::reason(::GetLastError())));
    WindowsFiles::Entry entry;
    entry.exists = true;
    entry.attributes = info.dwFileAttributes;
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        entry.attributes |= FILE_ATTRIBUTE_DEVICE;
    if (const QString refused = refusedKind(entry, false); !refused.isEmpty())
        return fail(error, FileMessages::cannotRead(path, refused));
    const qint64 size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxSize)
        return fail(error, FileMessages::cannotRead(path, FileMessages::tooLarge(maxSize)));

    // The size may have grown since it was asked: read one byte past the limit at most, to know.
    QByteArray content(qsizetype(std::min<qint64>(size, maxSize) + 1), Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (done == content.size()) {
            if (done > maxSize)
                break;
            content.resize(qsizetype(std::min<qint64>(done * 2, maxSize + 1)));
        }
        DWORD got = 0;
        const DWORD wanted = DWORD(std::min<qint64>(content.size() - done, 1 << 20));
        if (!::ReadFile(file.get(), content.data() + done, wanted, &got, nullptr)) {
            const DWORD why = ::GetLastError();
            MemoryWipe::release(content);
            return fail(error, FileMessages::cannotRead(path, WindowsFiles::reason(why)));
        }
        if (got == 0)
            break;
        done += got;
    }
    if (done > maxSize) {
        MemoryWipe::release(content);
        return fail(error, FileMessages::cannotRead(path, FileMessages::tooLarge(maxSize)));
    }
    content.truncate(qsizetype(done));
    *data = std::move(content);
    return true;
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString parent = info.absolutePath();
    if (info.fileName().isEmpty())
        return fail(error, FileMessages::cannotMakeFolder(path, u"не е посочено име на папка"_s));
    // A linked parent would put the folder wherever the link points.
    const WindowsFiles::Entry above = WindowsFiles::inspect(parent);
    if (!above.exists || !(above.attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(error, FileMessages::cannotMakeFolder(path, FileMessages::missingFolder(parent)));
    if (above.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return fail(error,
                    FileMessages::cannotMakeFolder(
                        path, u"папката „%1“ е символна връзка"_s.arg(QDir::toNativeSeparators(parent))));
    WindowsFiles::OwnerOnly security(true);
    if (!::CreateDirectoryW(wide(info.absoluteFilePath()).c_str(), security.attributes())) {
        const DWORD why = ::GetLastError();
        if (why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS)
            return fail(error, u"Папката „%1“ вече съществува."_s.arg(QDir::toNativeSeparators(path)));
        return fail(error, FileMessages::cannotMakeFolder(path, WindowsFiles::reason(why)));
    }
    return true;
}

bool entryExists(const QString& path)
{
    const WindowsFiles::Entry entry = WindowsFiles::inspect(path);
    return entry.exists || entry.error != ERROR_FILE_NOT_FOUND;
}

} // namespace SafeFile
