#include "SingleInstance.h"

#include "LockContent.h"
#include "storage/FileMessages.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The entry may change under us (another copy replacing the same broken lock); a few rounds settle it.
constexpr int Rounds = 5;
// Anything longer was not written by this program.
constexpr int MaxContent = 4096;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString systemError(int error)
{
    return FileMessages::reason(error);
}

QString kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return u"препратка"_s;
    return u"специален файл"_s;
}

// Takes a whole-file write lock on the open description, never waiting. An open-description lock, not a
// per-process one: a second description in the same process conflicts, and closing some other descriptor
// of the file does not drop it.
int tryLock(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return 0;
    if (errno == EINVAL)
        return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    return errno;
}

} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : m_path(lockFile(folder))
    , m_nativePath(QFile::encodeName(m_path))
{
}

SingleInstance::~SingleInstance()
{
    if (m_fd < 0)
        return;
    // Removed only while it is still this process's file: a path that names another file now is not ours.
    struct stat held = {}, named = {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_nativePath.constData(), &named) == 0 && sameFile(held, named))
        ::unlink(m_nativePath.constData());
    ::close(m_fd);
}

SingleInstance::Result SingleInstance::take()
{
    if (m_fd >= 0)
        return Result::Acquired;
    m_message.clear();
    m_replaced.clear();
    m_hardLinkReplaced = false;
    for (int round = 0; round < Rounds; ++round) {
        Result result = Result::Failed;
        struct stat entry = {};
        Step step = Step::Again;
        if (::lstat(m_nativePath.constData(), &entry) != 0) {
            if (errno != ENOENT)
                return fail(cannotCheck(systemError(errno)));
            step = create(&result);
        } else if (S_ISDIR(entry.st_mode)) {
            return fail(u"Ravlen не може да провери дали вече е отворен, защото на мястото на файла за заключване "
                        u"„%1“ има папка. Нищо не е променено. Преместете или изтрийте тази папка и стартирайте Ravlen "
                        u"отново."_s.arg(QDir::toNativeSeparators(m_path)));
        } else if (entry.st_uid != ::geteuid()) {
            return fail(u"Ravlen не може да провери дали вече е отворен, защото файлът за заключване „%1“ е на друг "
                        u"потребител на компютъра. Нищо не е променено. Ако Ravlen не е отворен от друг потребител, "
                        u"изтрийте този файл (може да са нужни правата на администратора) и стартирайте Ravlen "
                        u"отново."_s.arg(QDir::toNativeSeparators(m_path)));
        } else if (S_ISREG(entry.st_mode)) {
            step = useExisting(&result);
        } else {
            step = replaceEntry(entry, &result);
        }
        if (step == Step::Done)
            return result;
    }
    return fail(cannotCheck(u"файлът се променя непрекъснато"_s));
}

SingleInstance::Step SingleInstance::create(Result* result)
{
    // O_EXCL with O_NOFOLLOW: a link put in its place meanwhile is never followed to make a file elsewhere.
    const int fd
        = ::open(m_nativePath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return Step::Again;
        *result = fail(u"Ravlen не може да провери дали вече е отворен, защото файлът за заключване „%1“ не може "
                       u"да бъде създаден: %2. Нищо не е променено. Отстранете причината и стартирайте Ravlen "
                       u"отново."_s.arg(QDir::toNativeSeparators(m_path), systemError(errno)));
        return Step::Done;
    }
    const int error = tryLock(fd);
    if (error != 0) {
        ::close(fd);
        if (error == EAGAIN || error == EACCES)
            return Step::Again; // another copy opened the new file first; the next round sees its lock
        *result = fail(cannotLock(systemError(error)));
        return Step::Done;
    }
    if (!hold(fd))
        return Step::Again;
    *result = Result::Acquired;
    return Step::Done;
}

SingleInstance::Step SingleInstance::useExisting(Result* result)
{
    const int fd = ::open(m_nativePath.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return Step::Again;
        *result = fail(u"Ravlen не може да провери дали вече е отворен, защото файлът за заключване „%1“ не може "
                       u"да бъде отворен: %2. Нищо не е променено. Ако Ravlen не е отворен, изтрийте този файл и "
                       u"стартирайте Ravlen отново."_s.arg(QDir::toNativeSeparators(m_path), systemError(errno)));
        return Step::Done;
    }
    const int error = tryLock(fd);
    if (error != 0) {
        ::close(fd);
        if (error == EAGAIN || error == EACCES) {
            *result = Result::HeldByOther;
            m_message = u"Ravlen вече е отворен. Затворете другия прозорец, преди да го стартирате отново."_s;
        } else {
            *result = fail(cannotLock(systemError(error)));
        }
        return Step::Done;
    }

    QByteArray bytes(MaxContent + 1, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? got : 0);
    const QString computer = got > MaxContent ? QString() : LockContent::holderComputer(bytes);
    if (!computer.isEmpty() && computer != LockContent::hostName()) {
        ::close(fd);
        *result = fail(
            u"Ravlen е отворен на компютъра „%2“ (според файла за заключване „%1“). Нищо не е "
            u"променено. Затворете го там и стартирайте Ravlen отново; ако там той вече не е отворен, "
            u"изтрийте този файл и стартирайте Ravlen отново."_s.arg(QDir::toNativeSeparators(m_path), computer));
        return Step::Done;
    }
    // The lock's text is written into the file it names; a file that also has another name (a vault linked
    // here) would lose its content to it. The name is taken away from it and a new lock made in its place.
    struct stat opened = {};
    if (::fstat(fd, &opened) == 0 && opened.st_nlink > 1) {
        struct stat named = {};
        const bool same = ::lstat(m_nativePath.constData(), &named) == 0 && sameFile(opened, named);
        ::close(fd);
        if (same && ::unlink(m_nativePath.constData()) != 0 && errno != ENOENT) {
            *result = fail(cannotLock(systemError(errno)));
            return Step::Done;
        }
        m_hardLinkReplaced = true;
        return Step::Again;
    }
    // A free lock naming this computer was left by a copy that ended without removing it, and an empty or
    // garbled one by a copy cut short while writing it: simply taken, without a word.
    if (!hold(fd))
        return Step::Again;
    *result = Result::Acquired;
    return Step::Done;
}

SingleInstance::Step SingleInstance::replaceEntry(const struct stat& entry, Result* result)
{
    // Nothing but a regular file can be a lock, so nothing here is held; the entry itself is removed, never
    // what a link points to, and only if it is still the one looked at.
    struct stat again = {};
    if (::lstat(m_nativePath.constData(), &again) != 0 || !sameFile(entry, again))
        return Step::Again;
    if (::unlink(m_nativePath.constData()) != 0 && errno != ENOENT) {
        *result = fail(u"Ravlen не може да провери дали вече е отворен, защото мястото на файла за заключване "
                       u"„%1“ е заето от %2 и не може да бъде освободено: %3. Нищо не е променено. Изтрийте това, "
                       u"което е там, и стартирайте Ravlen отново."_s.arg(
                           QDir::toNativeSeparators(m_path), kindOf(entry.st_mode), systemError(errno)));
        return Step::Done;
    }
    m_replaced = kindOf(entry.st_mode);
    return Step::Again;
}

// With the lock taken on fd: makes sure the path still names that file, then writes who holds it.
bool SingleInstance::hold(int fd)
{
    struct stat held = {}, named = {};
    // Exactly one name: the text below is written in place, and must reach no other file.
    if (::fstat(fd, &held) != 0 || held.st_nlink != 1 || !S_ISREG(held.st_mode)
        || ::lstat(m_nativePath.constData(), &named) != 0 || !sameFile(held, named)) {
        // Removed or replaced between the open and the lock: the lock is on a file nobody else will see.
        ::close(fd);
        return false;
    }
    // On the descriptor, not the path: the path could be made to name another file in between.
    ::fchmod(fd, 0600);
    const QByteArray bytes = LockContent::content();
    // Past a file size limit the write would end the program with SIGXFSZ. The record is only for the
    // user's eyes; the lock itself needs no content.
    struct rlimit limit = {};
    const bool fits = ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur >= rlim_t(bytes.size());
    if (::ftruncate(fd, 0) == 0 && fits) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, bytes.constData(), bytes.size(), 0);
    }
    m_fd = fd;
    if (m_hardLinkReplaced) {
        m_message = u"На мястото на файла за заключване на Ravlen имаше препратка към друг файл. Препратката е "
                    u"премахната, без файлът да бъде променен, и Ravlen продължава."_s;
    } else if (!m_replaced.isEmpty()) {
        m_message = u"Мястото на файла за заключване „%1“ беше заето от %2; Ravlen постави там нов файл и "
                    u"продължава."_s.arg(QDir::toNativeSeparators(m_path), m_replaced);
    }
    return true;
}

SingleInstance::Result SingleInstance::fail(const QString& message)
{
    m_message = message;
    return Result::Failed;
}

QString SingleInstance::cannotCheck(const QString& why) const
{
    return u"Ravlen не може да провери дали вече е отворен, защото файлът за заключване „%1“ не може да бъде "
           u"проверен: %2. Отстранете причината и стартирайте Ravlen отново."_s.arg(QDir::toNativeSeparators(m_path),
                                                                                    why);
}

QString SingleInstance::cannotLock(const QString& why) const
{
    return u"Ravlen не може да провери дали вече е отворен, защото файлът за заключване „%1“ не може да бъде "
           u"заключен: %2. Отстранете причината и стартирайте Ravlen отново."_s.arg(QDir::toNativeSeparators(m_path),
                                                                                    why);
}
