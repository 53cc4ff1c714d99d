// The safe write and read on Windows, with what Windows puts where a data file belongs: a symbolic
// link, a junction, a second hard link, a read-only file, a file another program holds open.
#include "TestFolder.h"
#include "WindowsLinks.h"

#include "storage/FileMessages.h"
#include "storage/SafeFile.h"
#include "storage/WindowsFiles.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

using namespace Qt::StringLiterals;
using WindowsFiles::wide;
using WindowsLinks::isReparsePoint;
using WindowsLinks::makeJunction;

namespace {

// Returns "<missing>" rather than an empty array when the file cannot be opened, so a vanished
// file never passes a check that expects empty content, such as the "empty" row of
// writeReplacesWhole.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The names the safe write may have left beside the target.
QStringList temporaries(const QString& folder, const QString& target)
{
    QStringList found;
    // Hidden and System files are listed as well, so a leftover carrying either attribute is still
    // found; SafeFile::isTemporaryOf decides which names belong to the target.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (SafeFile::isTemporaryOf(target, name))
            found.append(name);
    }
    return found;
}

// The file's owner and access list as text, for a failure's message.
QString securityOf(const QString& path)
{
    // GetNamedSecurityInfoW allocates the descriptor, which is freed with LocalFree at the end.
    // Any failure gives a placeholder text, since the result only feeds a failure message.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Kept as a non-const std::wstring because the API takes a non-const wide pointer, which
    // data() supplies.
    std::wstring name = wide(path);
    if (::GetNamedSecurityInfoW(name.data(),
                                SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                &descriptor)
        != ERROR_SUCCESS)
        return u"(unreadable)"_s;
    LPWSTR text = nullptr;
    QString result;
    // If the conversion fails, the result stays empty, but the descriptor is still freed below.
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        result = QString::fromWCharArray(text);
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return result;
}

} // namespace

// Exercises SafeFile and WorkFile with what Windows can put at a data file's path: Cyrillic names,
// whole replacement, refused links, junctions, folders and hard links, failures that must keep the
// old file, the size limit, private folders and the owner-only check on access lists.
class TestSafeFileWindows : public QObject
{
    Q_OBJECT

private slots:
    void writeThenReadCyrillicNames();
    void writeReplacesWhole_data();
    void writeReplacesWhole();
    void writeRefusesWhatIsNoDataFile_data();
    void writeRefusesWhatIsNoDataFile();
    void writeFailureKeepsOldFile_data();
    void writeFailureKeepsOldFile();
    void writeIntoMissingFolder();
    void readRefuses_data();
    void readRefuses();
    void readTooLarge();
    void privateFolder();
    void ownerCheck_data();
    void ownerCheck();
};

void TestSafeFileWindows::writeThenReadCyrillicNames()
{
    // Names the ANSI code page of a western system cannot hold reach the disk whole.
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Потребители"_s);
    QString error;
    QVERIFY2(SafeFile::makePrivateFolder(folder, &error), qPrintable(error));
    const QString path = folder + u"/Иван Петров.Dat"_s;
    const QByteArray bytes("\"\xcf\xe0\xf0\xee\xeb\xe0\"\r\n", 11);
    QVERIFY2(SafeFile::write(path, bytes, &error), qPrintable(error));
    QVERIFY(QFileInfo::exists(path));
    QByteArray back;
    QVERIFY2(SafeFile::read(path, &back, &error), qPrintable(error));
    QCOMPARE(back, bytes);
    // After a successful write, no temporary may remain beside the target.
    QVERIFY(temporaries(folder, u"Иван Петров.Dat"_s).isEmpty());
}

void TestSafeFileWindows::writeReplacesWhole_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // "shorter" proves that none of the old 4096-byte tail survives a 5-byte write, "empty" writes
    // zero bytes, and "huge" writes exactly MaxDataFileSize bytes.
    QTest::newRow("shorter") << QByteArray(4096, 'a') << QByteArray("\"1\"\r\n");
    QTest::newRow("empty") << QByteArray("\"0\"\r\n") << QByteArray();
    QTest::newRow("huge") << QByteArray("x") << QByteArray(SafeFile::MaxDataFileSize, 'v');
}

void TestSafeFileWindows::writeReplacesWhole()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    writeFile(path, before);
    QString error;
    QVERIFY2(SafeFile::write(path, after, &error), qPrintable(error));
    QCOMPARE(contentOf(path), after);
    QVERIFY(temporaries(dir.path(), u"Data1.dat"_s).isEmpty());
}

void TestSafeFileWindows::writeRefusesWhatIsNoDataFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Symbolic links and junctions share the linkRefused message, while the hard link row is
    // matched by a literal phrase.
    QTest::newRow("symbolic link") << u"symlink"_s << FileMessages::linkRefused();
    QTest::newRow("junction") << u"junction"_s << FileMessages::linkRefused();
    QTest::newRow("folder") << u"folder"_s << FileMessages::folderInstead();
    QTest::newRow("second hard link") << u"hardlink"_s << u"твърда връзка"_s;
}

void TestSafeFileWindows::writeRefusesWhatIsNoDataFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Every kind is aimed at this outside file or its folder, so finding "kept" in it afterwards
    // proves the write did not reach through the entry.
    const QString elsewhere = dir.filePath(u"elsewhere"_s);
    QVERIFY(QDir().mkpath(elsewhere));
    const QString outside = elsewhere + u"/secret.txt"_s;
    writeFile(outside, "kept");
    const QString path = dir.filePath(u"Data1.dat"_s);
    if (kind == u"symlink"_s) {
        if (!::CreateSymbolicLinkW(
                wide(path).c_str(), wide(outside).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            QSKIP("this account may not make symbolic links (Windows needs developer mode or the right for it)");
        // Without a reparse point, the path would behave as an ordinary file and the refusal under
        // test could not happen.
        if (!isReparsePoint(path))
            QSKIP("this system shows a symbolic link as the file it points to (Wine)");
    } else if (kind == u"junction"_s) {
        if (!makeJunction(path, elsewhere))
            QSKIP("this file system makes no junctions");
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // A second hard link makes path and outside two names for one file with one content, and
        // the write must refuse it.
        QVERIFY(::CreateHardLinkW(wide(path).c_str(), wide(outside).c_str(), nullptr));
    }
    QString error;
    QVERIFY(!SafeFile::write(path, "replaced", &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(contentOf(outside), QByteArray("kept"));
    QVERIFY(temporaries(dir.path(), u"Data1.dat"_s).isEmpty());
}

void TestSafeFileWindows::writeFailureKeepsOldFile_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("read-only attribute") << u"readonly"_s;
    QTest::newRow("held open by another handle") << u"held"_s;
}

void TestSafeFileWindows::writeFailureKeepsOldFile()
{
    QFETCH(QString, obstacle);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    const QByteArray old("\"vault\"\r\n");
    writeFile(path, old);
    // Starts invalid, so the cleanup below closes a handle only when one was opened.
    HANDLE held = INVALID_HANDLE_VALUE;
    if (obstacle == u"readonly"_s) {
        QVERIFY(::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    } else {
        // Another program that opened the file without letting it be renamed or removed.
        held = ::CreateFileW(
            wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The handle shares only reading, so while it is open, other opens for writing or deleting
        // the file fail.
        QVERIFY(held != INVALID_HANDLE_VALUE);
    }
    QString error;
    const bool written = SafeFile::write(path, "\"new\"\r\n", &error);
    // The handle is closed and the read-only attribute cleared before any QVERIFY, because a
    // failing check returns at once and QTemporaryDir could then not remove the file.
    if (held != INVALID_HANDLE_VALUE)
        ::CloseHandle(held);
    ::SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    QVERIFY(!written);
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    // The old content must survive whole and no temporary may remain, so a failed write leaves the
    // folder as it found it.
    QCOMPARE(contentOf(path), old);
    QVERIFY(temporaries(dir.path(), u"Data1.dat"_s).isEmpty());
}

void TestSafeFileWindows::writeIntoMissingFolder()
{
    QTemporaryDir dir;
    // Two levels are missing, and the message must name the folder meant to hold the file, as
    // FileMessages::missingFolder words it.
    const QString folder = dir.filePath(u"Users/Мария"_s);
    QString error;
    QVERIFY(!SafeFile::write(folder + u"/Мария.Dat"_s, "x", &error));
    QVERIFY2(error.contains(FileMessages::missingFolder(folder)), qPrintable(error));
}

void TestSafeFileWindows::readRefuses_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("symbolic link") << u"symlink"_s << FileMessages::linkRefused();
    QTest::newRow("folder") << u"folder"_s << FileMessages::folderInstead();
    // Windows opens the device and the read refuses it as no regular file; Wine refuses to open it at all.
    QTest::newRow("device name") << u"device"_s << QString();
}

void TestSafeFileWindows::readRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(u"Ravlen.dat"_s);
    const QString outside = dir.filePath(u"outside.txt"_s);
    writeFile(outside, "\"1\"\r\n\"someone\"\r\n");
    if (kind == u"symlink"_s) {
        if (!::CreateSymbolicLinkW(
                wide(path).c_str(), wide(outside).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
            QSKIP("this account may not make symbolic links (Windows needs developer mode or the right for it)");
        if (!isReparsePoint(path))
            QSKIP("this system shows a symbolic link as the file it points to (Wine)");
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // Swaps in the Win32 device path of the NUL device, written with forward slashes, in place
        // of the temporary path.
        path = u"//./NUL"_s;
    }
    QString error;
    QByteArray data("untouched");
    QVERIFY(!SafeFile::read(path, &data, &error));
    // An empty reason matches any message, so the device row checks only that the read fails and
    // leaves the buffer untouched.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(data, QByteArray("untouched"));
}

void TestSafeFileWindows::readTooLarge()
{
    // Sized without being written: the refusal must come before any reading.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.dat"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the default limit, so the default read must refuse it.
        QVERIFY(file.resize(SafeFile::MaxDataFileSize + 1));
    }
    QString error;
    QByteArray data;
    QVERIFY(!SafeFile::read(path, &data, &error));
    QVERIFY2(error.contains(FileMessages::tooLarge(SafeFile::MaxDataFileSize)), qPrintable(error));
    // The same file reads once the limit is raised by one, so the earlier refusal came from the
    // size alone.
    QVERIFY(SafeFile::read(path, &data, &error, SafeFile::MaxDataFileSize + 1));
    QCOMPARE(data.size(), SafeFile::MaxDataFileSize + 1);
}

void TestSafeFileWindows::privateFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Иван"_s);
    QString error;
    QVERIFY2(SafeFile::makePrivateFolder(folder, &error), qPrintable(error));
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(SafeFile::entryExists(folder));
    // A second call on a folder that already exists must fail.
    QVERIFY(!SafeFile::makePrivateFolder(folder, &error));
    QVERIFY2(error.contains(u"вече съществува"_s), qPrintable(error));
    // A file made inside carries the owner-only security of the folder.
    QVERIFY2(SafeFile::write(folder + u"/Иван.Dat"_s, "x", &error), qPrintable(error));
    QString why;
    QVERIFY2(WorkFile::isPrivateRegularFile(folder + u"/Иван.Dat"_s, &why), qPrintable(why));
    // An absent name gives false, while the folder made above gave true.
    QVERIFY(!SafeFile::entryExists(dir.filePath(u"nobody"_s)));
}

void TestSafeFileWindows::ownerCheck_data()
{
    QTest::addColumn<QString>("security");
    QTest::addColumn<QString>("reason");
    // As the safe write makes it: the running account alone.
    QTest::newRow("owner only") << QString() << QString();
    // The strings are SDDL, and "D:P" sets a protected list with no inherited entries. Going by
    // these rows, read access for everyone and full access for administrators and SYSTEM still
    // count as private, while write access for others does not.
    QTest::newRow("everyone may write") << u"D:P(A;;FA;;;WD)"_s << u"могат да пишат и други"_s;
    QTest::newRow("users may change") << u"D:P(A;;0x120116;;;BU)(A;;FA;;;OW)"_s << u"могат да пишат и други"_s;
    QTest::newRow("everyone may read") << u"D:P(A;;FR;;;WD)(A;;FA;;;OW)"_s << QString();
    QTest::newRow("administrators may write") << u"D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;OW)"_s << QString();
}

void TestSafeFileWindows::ownerCheck()
{
    QFETCH(QString, security);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Data1.owner"_s);
    QString error;
    QVERIFY2(SafeFile::write(path, "\"Иван\"\r\n", &error), qPrintable(error));
    if (!security.isEmpty()) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // The system allocates the descriptor, and dacl points inside it, so LocalFree must come
        // after SetNamedSecurityInfoW has used the list.
        QVERIFY(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            security.toStdWString().c_str(), SDDL_REVISION_1, &descriptor, nullptr));
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        QVERIFY(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
        std::wstring name = wide(path);
        // The protected flag keeps the folder's inheritable entries from being merged back, so the
        // file holds exactly the row's list.
        const DWORD set = ::SetNamedSecurityInfoW(name.data(),
                                                  SE_FILE_OBJECT,
                                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                  nullptr,
                                                  nullptr,
                                                  dacl,
                                                  nullptr);
        ::LocalFree(descriptor);
        QCOMPARE(set, DWORD(ERROR_SUCCESS));
        // Wine keeps no access list of its own: it maps the list to Unix permissions and back, and an
        // entry for a group of Windows accounts does not survive that.
        if (security.contains(u"BU"_s) && !securityOf(path).contains(u"BU"_s))
            QSKIP("this system does not keep an access entry for a group (Wine)");
    }
    QString why;
    const bool isPrivate = WorkFile::isPrivateRegularFile(path, &why);
    // isPrivate must be true exactly when no reason is expected, and on failure the file's access
    // list is printed.
    QVERIFY2(isPrivate == reason.isEmpty(), qPrintable(securityOf(path)));
    // For private rows the empty reason matches any text, so only the check above counts.
    QVERIFY2(why.contains(reason), qPrintable(why));
}

QTEST_GUILESS_MAIN(TestSafeFileWindows)
#include "tst_safefile_windows.moc"
