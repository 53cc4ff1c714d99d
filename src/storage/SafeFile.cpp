#include "SafeFile.h"
#include "SafeFileNames.h"

#include "Failure.h"
#include "FileMessages.h"
#include "MemoryWipe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr mode_t OwnerFile = S_IRUSR | S_IWUSR;
constexpr mode_t OwnerFolder = S_IRWXU;

// Closes a descriptor when the scope ends, however it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }
    // Closes now and reports the error of close() itself, which some file systems use to report a
    // write that did not reach the disk.
    int reset()
    {
        const int fd = std::exchange(m_fd, -1);
        if (fd < 0 || ::close(fd) == 0 || errno == EINTR) // after EINTR Linux has closed it all the same
            return 0;
        return errno;
    }

private:
    int m_fd;
};

// What stands under the name, for a message; the empty text when it is a regular file.
QString refusedKind(const struct stat& st)
{
    if (S_ISLNK(st.st_mode))
        return FileMessages::linkRefused();
    if (S_ISDIR(st.st_mode))
        return FileMessages::folderInstead();
    if (!S_ISREG(st.st_mode))
        return FileMessages::notRegular();
    return {};
}

// The reason a name could not be opened. A missing folder is named as such, and a refused link as a
// link rather than as the loop that O_NOFOLLOW reports.
QString openFailure(const QString& path, int errorNumber)
{
    if (errorNumber == ELOOP) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return FileMessages::linkRefused();
    }
    if (errorNumber == ENOENT) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QFileInfo(folder).isDir())
            return FileMessages::missingFolder(folder);
    }
    return FileMessages::reason(errorNumber);
}

QByteArray temporaryName(const QByteArray& name)
{
    const QByteArray random = SafeFile::randomPart();
    return name + SafeFile::TemporaryInfix + random;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Overwrites the file with zeros in bounded pieces, however large it claims to be.
void overwriteWithZeros(int fd, off_t size)
{
    static const QByteArray zeros(64 * 1024, '\0');
    for (off_t done = 0; done < size;) {
        const auto piece = std::size_t(std::min<off_t>(size - done, zeros.size()));
        const ssize_t written = ::pwrite(fd, zeros.constData(), piece, done);
        if (written < 0 && errno == EINTR)
            continue;
        // A full disk (a sparse file), a size limit: what is left is unlinked all the same.
        if (written <= 0)
            return;
        done += written;
    }
    ::fsync(fd);
}

// Removes one leftover of a cut-short write; true when it is gone.
bool discardTemporary(int dir, const QByteArray& name)
{
    struct stat entry
    {
    };
    // Looked at before it is opened: opening a device or a pipe may itself do something.
    if (::fstatat(dir, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(entry.st_mode)
        || entry.st_uid != ::geteuid())
        return false;
    // A file that is also another file must never be written, and one larger than any data file was not
    // written by this program in full: both are only unlinked.
    if (entry.st_nlink == 1 && entry.st_size <= SafeFile::MaxDataFileSize) {
        const Descriptor file(
            ::openat(dir, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened
        {
        };
        if (file.isOpen() && ::fstat(file.get(), &opened) == 0 && sameFile(entry, opened) && S_ISREG(opened.st_mode)
            && opened.st_nlink == 1)
            overwriteWithZeros(file.get(), std::min<off_t>(opened.st_size, SafeFile::MaxDataFileSize));
    }
    // Only if the name still names the file looked at.
    struct stat again
    {
    };
    if (::fstatat(dir, name.constData(), &again, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(entry, again))
        return false;
    return ::unlinkat(dir, name.constData(), 0) == 0;
}

bool writeAll(int fd, const QByteArray& data, int* errorNumber)
{
    const char* p = data.constData();
    for (qsizetype left = data.size(); left > 0;) {
        const ssize_t written = ::write(fd, p, std::size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of nothing (a full disk on some systems) must not be taken for progress.
            *errorNumber = written < 0 ? errno : ENOSPC;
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
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen())
        return removed;
    // The names first: removing entries while the folder is read may skip some.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (isTemporaryName(name) && discardTemporary(dir.get(), QFile::encodeName(name)))
            removed.append(name);
    }
    if (!removed.isEmpty())
        ::fsync(dir.get());
    return removed;
}

void failWritesPastTheSizeLimit()
{
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool write(const QString& path, const QByteArray& data, QString* error)
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty())
        return fail(error, FileMessages::cannotWrite(path, u"не е посочено име на файл"_s));
    const QString folder = info.absolutePath();
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen()) {
        const int why = errno;
        return fail(error,
                    FileMessages::cannotWrite(
                        path, why == ENOENT ? FileMessages::missingFolder(folder) : FileMessages::reason(why)));
    }

    // The rename would replace a link, a folder or a device; none of them is a data file of ours.
    struct stat st
    {
    };
    if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const QString refused = refusedKind(st); !refused.isEmpty())
            return fail(error, FileMessages::cannotWrite(path, refused));
    } else if (errno != ENOENT) {
        return fail(error, FileMessages::cannotWrite(path, FileMessages::reason(errno)));
    }

    QByteArray tempName;
    Descriptor file;
    for (int attempt = 0; attempt < 100 && !file.isOpen(); ++attempt) {
        tempName = temporaryName(name);
        file.adopt(
            ::openat(dir.get(), tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, OwnerFile));
        if (!file.isOpen() && errno != EEXIST)
            break;
    }
    if (!file.isOpen())
        return fail(error, FileMessages::cannotWrite(path, FileMessages::reason(errno)));

    const auto failAfterCreating = [&](int why) {
        file.reset();
        ::unlinkat(dir.get(), tempName.constData(), 0);
        return fail(error, FileMessages::cannotWrite(path, FileMessages::reason(why)));
    };
    int why = 0;
    // The umask may narrow the mode given to open(); the file is to be exactly owner-only.
    if (::fchmod(file.get(), OwnerFile) != 0)
        return failAfterCreating(errno);
    if (!writeAll(file.get(), data, &why))
        return failAfterCreating(why);
    // Until fsync has succeeded, a write may still fail on its way to the disk (a full disk found
    // only then); the old file must stay until the new bytes are known to be there.
    if (::fsync(file.get()) != 0)
        return failAfterCreating(errno);
    if ((why = file.reset()) != 0)
        return failAfterCreating(why);
    if (::renameat(dir.get(), tempName.constData(), dir.get(), name.constData()) != 0)
        return failAfterCreating(errno);
    // The rename lives in the folder; some file systems cannot sync a folder, and the new file is in
    // place either way.
    ::fsync(dir.get());
    return true;
}

bool read(const QString& path, QByteArray* data, QString* error, qint64 maxSize)
{
    // No blocking on a pipe, no following a link, nothing left open for a started program.
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen()) {
        const int why = errno;
        if (why == ENOENT && QFileInfo(QFileInfo(path).absolutePath()).isDir())
            return fail(error, u"Файлът „%1“ не съществува."_s.arg(QDir::toNativeSeparators(path)));
        return fail(error, FileMessages::cannotRead(path, openFailure(path, why)));
    }
    struct stat st
    {
    };
    if (::fstat(file.get(), &st) != 0)
        return fail(error, FileMessages::cannotRead(path, FileMessages::reason(errno)));
    if (const QString refused = refusedKind(st); !refused.isEmpty())
        return fail(error, FileMessages::cannotRead(path, refused));
    if (st.st_size > maxSize)
        return fail(error, FileMessages::cannotRead(path, FileMessages::tooLarge(maxSize)));

    // The size may have grown since fstat: read one byte past the limit at most, to know.
    QByteArray content(qsizetype(std::min<qint64>(st.st_size, maxSize) + 1), Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (done == content.size()) {
            if (done > maxSize)
                break;
            content.resize(qsizetype(std::min<qint64>(done * 2, maxSize + 1)));
        }
        const ssize_t got = ::read(file.get(), content.data() + done, std::size_t(content.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int why = errno;
            MemoryWipe::release(content);
            return fail(error, FileMessages::cannotRead(path, FileMessages::reason(why)));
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
    const QByteArray name = QFile::encodeName(info.fileName());
    const QString parent = info.absolutePath();
    if (name.isEmpty())
        return fail(error, FileMessages::cannotMakeFolder(path, u"не е посочено име на папка"_s));
    // A linked parent would put the folder wherever the link points.
    const Descriptor dir(
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.isOpen()) {
        const int why = errno;
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(parent).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail(error,
                        FileMessages::cannotMakeFolder(
                            path, u"папката „%1“ е символна връзка"_s.arg(QDir::toNativeSeparators(parent))));
        return fail(error,
                    FileMessages::cannotMakeFolder(
                        path, why == ENOENT ? FileMessages::missingFolder(parent) : FileMessages::reason(why)));
    }
    if (::mkdirat(dir.get(), name.constData(), OwnerFolder) != 0) {
        if (errno == EEXIST)
            return fail(error, u"Папката „%1“ вече съществува."_s.arg(QDir::toNativeSeparators(path)));
        return fail(error, FileMessages::cannotMakeFolder(path, FileMessages::reason(errno)));
    }
    // mkdir's mode passes through the umask; make sure the folder is owner-only whatever it is.
    const Descriptor made(::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made.isOpen())
        ::fchmod(made.get(), OwnerFolder);
    ::fsync(dir.get());
    return true;
}

bool entryExists(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 || errno != ENOENT;
}

} // namespace SafeFile
