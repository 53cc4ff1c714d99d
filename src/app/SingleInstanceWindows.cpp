// The Windows side of the single-instance lock: LockFileEx on Ravlen.lock, held through one handle for the
// whole run. Windows drops the lock however the process ends, and passes it to the server of a shared
// folder (SMB), so the promises of the Linux side hold; the file is removed when the handle is closed.
#include "SingleInstance.h"

#include "LockContent.h"
#include "storage/WindowsFiles.h"

#include <QDir>

#include <windows.h>

using namespace Qt::StringLiterals;
using WindowsFiles::Handle;

namespace {

// The entry may change under us (another copy ending and removing its file); a few rounds settle it.
constexpr int Rounds = 5;
// Anything longer was not written by this program.
constexpr DWORD MaxContent = 4096;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : m_path(lockFile(folder))
{
}

SingleInstance::~SingleInstance()
{
    if (!m_handle)
        return;
    // Marked for removal through the held handle itself: the name goes with this file and no other.
    FILE_DISPOSITION_INFO remove = {};
    remove.DeleteFile = TRUE;
    ::SetFileInformationByHandle(m_handle, FileDispositionInfo, &remove, sizeof remove);
    ::CloseHandle(m_handle);
}

SingleInstance::Result SingleInstance::take()
{
    if (m_handle)
        return Result::Acquired;
    m_message.clear();
    m_replaced.clear();
    const std::wstring path = WindowsFiles::wide(m_path);
    const auto failed = [this](const QString& message) {
        m_message = message;
        return Result::Failed;
    };
    const auto cannotCheck = [this](const QString& why) {
        return u"Файлът „%1“ не може да бъде проверен (%2), затова Ravlen не може да провери дали вече е отворен."_s
            .arg(native(m_path), why);
    };

    for (int round = 0; round < Rounds; ++round) {
        const WindowsFiles::Entry entry = WindowsFiles::inspect(m_path);
        if (!entry.exists && entry.error != ERROR_FILE_NOT_FOUND)
            return failed(cannotCheck(WindowsFiles::reason(entry.error)));
        if (entry.exists && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            // Nothing but a plain file can be a lock: a link or junction is removed itself, never what it
            // points to.
            const bool removed = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                                               : ::DeleteFileW(path.c_str());
            if (!removed)
                return failed(u"Файлът за заключване „%1“ е символна връзка и не може да бъде заменен (%2). "
                              u"Изтрийте го и стартирайте Ravlen отново."_s.arg(
                                  native(m_path), WindowsFiles::reason(::GetLastError())));
            m_replaced = u"символна връзка"_s;
            continue;
        }
        if (entry.exists && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return failed(u"На мястото на файла за заключване „%1“ има папка, затова Ravlen не може да провери "
                          u"дали вече е отворен. Преместете или изтрийте тази папка и стартирайте Ravlen отново."_s.arg(
                              native(m_path)));
        }

        WindowsFiles::OwnerOnly security(false);
        Handle file(::CreateFileW(path.c_str(),
                                  GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  security.attributes(),
                                  OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
        if (!file.isOpen()) {
            const DWORD why = ::GetLastError();
            // A copy that is ending has its file marked for removal; it goes in a moment.
            if (why == ERROR_ACCESS_DENIED && round + 1 < Rounds) {
                ::Sleep(100);
                continue;
            }
            return failed(u"Файлът за заключване „%1“ не може да бъде отворен (%2), затова Ravlen не може да "
                          u"провери дали вече е отворен. Ако Ravlen не е отворен, изтрийте файла и стартирайте "
                          u"Ravlen отново."_s.arg(native(m_path), WindowsFiles::reason(why)));
        }
        const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
        OVERLAPPED whole = {};
        if (!::LockFileEx(
                file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
            const DWORD why = ::GetLastError();
            if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) {
                m_message = u"Ravlen вече е отворен. Затворете другия прозорец, преди да го стартирате отново."_s;
                return Result::HeldByOther;
            }
            return failed(u"Файлът „%1“ не може да бъде заключен (%2), затова Ravlen не може да провери дали вече "
                          u"е отворен."_s.arg(native(m_path), WindowsFiles::reason(why)));
        }

        QByteArray bytes(qsizetype(MaxContent + 1), '\0');
        DWORD got = 0;
        if (!existed || !::ReadFile(file.get(), bytes.data(), MaxContent + 1, &got, nullptr))
            got = 0;
        bytes.resize(qsizetype(got));
        const QString computer = got > MaxContent ? QString() : LockContent::holderComputer(bytes);
        if (!computer.isEmpty() && computer.compare(LockContent::hostName(), Qt::CaseInsensitive) != 0) {
            return failed(u"Според файла за заключване „%1“ Ravlen е отворен на компютъра „%2“. Затворете го там, "
                          u"преди да го стартирате тук. Ако там Ravlen вече не е отворен, изтрийте файла и "
                          u"стартирайте Ravlen отново."_s.arg(native(m_path), computer));
        }
        // A free lock naming this computer was left by a copy that ended without removing it: simply taken.
        if (existed && computer.isEmpty())
            m_replaced = bytes.isEmpty() ? u"празен файл"_s : u"файл с непознато съдържание"_s;

        // The record is only for the user's eyes; the lock itself needs no content.
        const QByteArray record = LockContent::content();
        LARGE_INTEGER start = {};
        DWORD written = 0;
        if (::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.get()))
            ::WriteFile(file.get(), record.constData(), DWORD(record.size()), &written, nullptr);
        m_handle = file.release();
        if (!m_replaced.isEmpty()) {
            m_message = u"Файлът за заключване „%1“ беше оставен повреден (%2), вероятно от Ravlen, спрян "
                        u"неочаквано. Той е заменен с нов и Ravlen продължава."_s.arg(native(m_path), m_replaced);
        }
        return Result::Acquired;
    }
    return failed(cannotCheck(u"файлът се променя непрекъснато"_s));
}
