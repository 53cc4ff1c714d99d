/*
 * Checks data-window closes that cannot put the vault back, each test in its own TestFolder. A
 * fault made after login, in the user's folder or the work file, must leave one warning, the
 * window open and both files as they were. A close that is answered with false must still put back
 * what the window last saved, or keep the work file and its owner record for the next start. Here
 * the end of a close is checked by whether the login window is loaded.
 */
#include "../editor/EntryEditorDriver.h"
#include "../editor/VaultWindowDriver.h"
#include "ClosingWays.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/LoginWindow.h"
#include "app/Appearance.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LoginDriver;
using namespace ClosingWays;

// A close that cannot put the vault back: the vault stays open or the work file stays for the next start.
class TestFailedClose : public QObject
{
    Q_OBJECT

private slots:
    // Appearance is applied once for the whole run, before any window is built.
    void initTestCase() { Appearance::apply(); }
    // discardWindows runs after every test, so no window from a failed check carries over into the
    // next test.
    void cleanup() { discardWindows(); }

    void failedCloseKeepsTheVaultOpen_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("vault folder removed") << u"no folder"_s;
        QTest::newRow("vault path is a folder") << u"folder"_s;
        QTest::newRow("work file missing") << u"no work file"_s;
        QTest::newRow("work file empty") << u"empty work file"_s;
        QTest::newRow("work file holds a marker") << u"marker"_s;
        QTest::newRow("work file cut short") << u"cut short"_s;
    }

    void failedCloseKeepsTheVaultOpen()
    {
        QFETCH(QString, fault);
        // Each test makes its own folder, which ends with the test.
        TestFolder folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());

        const QString vaultPath = folder.folder().vaultFile(User);
        const QString userFolder = folder.folder().userFolder(User);
        const QString workPath = folder.folder().workFile();
        // The six faults are set up here, after login, the same way each time.
        if (fault == u"no folder"_s) {
            QVERIFY(QDir(userFolder).removeRecursively());
        } else if (fault == u"folder"_s) {
            QVERIFY(QFile::remove(vaultPath));
            QVERIFY(QDir().mkdir(vaultPath));
        } else if (fault == u"no work file"_s) {
            QVERIFY(QFile::remove(workPath));
        } else if (fault == u"marker"_s) {
            QFile work(workPath);
            QVERIFY(work.open(QIODevice::WriteOnly | QIODevice::Truncate));
            work.write(TestFolder::marker(u"0"_s));
        } else if (fault == u"cut short"_s) {
            const QByteArray whole = folder.workFileBytes();
            QFile work(workPath);
            QVERIFY(work.open(QIODevice::WriteOnly | QIODevice::Truncate));
            work.write(whole.left(whole.size() / 2));
        } else {
            // Opening with truncate alone leaves an empty work file, which is the "empty work
            // file" row.
            QFile work(workPath);
            QVERIFY(work.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        const QFileInfo vaultBefore(vaultPath);
        // The state is recorded after the damage, so the checks prove that the close changed
        // nothing further.
        const QByteArray vaultBytes = folder.readFile(vaultPath);
        const bool workExisted = QFile::exists(workPath);
        const QByteArray workBytes = folder.workFileBytes();

        closeDataWindow(Way::Button);
        // Runs pending deleteLater calls, so the window checks below see the state after them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Exactly one warning titled Ravlen, whatever the fault was.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(VaultWindow::instance().isVisible());
        QVERIFY(!LoginWindow::isLoaded()); // no timer is left to wipe the work file
        const QFileInfo vaultAfter(vaultPath);
        QCOMPARE(vaultAfter.exists(), vaultBefore.exists());
        QCOMPARE(vaultAfter.isDir(), vaultBefore.isDir());
        // Compares bytes as well as existence and being a directory, so a vault path that turned
        // into a directory is covered.
        QCOMPARE(folder.readFile(vaultPath), vaultBytes);
        QCOMPARE(QFile::exists(workPath), workExisted);
        QCOMPARE(folder.workFileBytes(), workBytes);
    }

    // A work file changed behind the program's back is neither saved over nor scrambled into the vault;
    // closing puts back what the window last saved and leaves the work file to whoever changed it.
    void changedWorkFileIsLeftAloneAndTheSavedVaultGoesBack()
    {
        TestFolder folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        VaultWindowDriver::pick(2);
        VaultWindow::instance().replaceSelectedEntry({u"нов.example"_s, u"аз"_s, u"тайна"_s});
        QTest::mouseClick(VaultWindowDriver::saveButton(), Qt::LeftButton);
        Vault saved = sampleVault(u"pw"_s);
        saved.slotList[1] = {u"нов.example"_s, u"аз"_s, u"тайна"_s};
        // Another vault's serialization, written with SafeFile, stands for a change made to the
        // work file from outside.
        const QByteArray stranger = sampleVault(u"someone else"_s).serialize();
        QVERIFY(SafeFile::write(folder.folder().workFile(), stranger, nullptr));

        closeDataWindow(Way::Button);
        QCOMPARE(log.shown().size(), 1);
        // The message names the work file by its full native path.
        QVERIFY(log.last().prompt.contains(QDir::toNativeSeparators(folder.folder().workFile())));
        QVERIFY(VaultWindow::isLoaded());
        QCOMPARE(folder.decodeVaultFile(User), sampleVault(u"pw"_s));

        QTest::mouseClick(VaultWindowDriver::saveButton(), Qt::LeftButton);
        // A save attempt also shows a message and keeps the outside bytes.
        QCOMPARE(log.shown().size(), 2);
        QCOMPARE(folder.workFileBytes(), stranger);

        // Answers the next question with false, after which the close goes through.
        MessageBox::setNextAnswer(false);
        closeDataWindow(Way::Button);
        QVERIFY(!VaultWindow::isLoaded());
        QCOMPARE(folder.decodeVaultFile(User), saved);
        QCOMPARE(folder.workFileBytes(), stranger);
        // The owner record goes, while the outside content stays in the work file.
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
        // Waits up to 10 s, then checks once more that the outside content was not wiped.
        QTRY_VERIFY_WITH_TIMEOUT(!LoginWindow::isLoaded(), 10000);
        QCOMPARE(folder.workFileBytes(), stranger);
    }

    void unwritableVaultClosesKeepingTheWorkFileForTheNextStart()
    {
        TestFolder folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        const QByteArray work = folder.workFileBytes();
        QVERIFY(QDir(folder.folder().userFolder(User)).removeRecursively());

        MessageBox::setNextAnswer(false);
        closeDataWindow(Way::Button);
        QCOMPARE(log.shown().size(), 1);
        // The message mentions the next start, where the kept work file will be found.
        QVERIFY(log.last().prompt.contains(u"следващото стартиране"_s));
        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY(!LoginWindow::isLoaded());
        // The work file keeps its bytes from login, and its owner record stays.
        QCOMPARE(folder.workFileBytes(), work);
        QVERIFY(QFile::exists(folder.folder().workFileOwner()));
    }

    void closeSucceedsOnceTheVaultFolderIsBack()
    {
        TestFolder folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        const QString userFolder = folder.folder().userFolder(User);
        QVERIFY(QDir(userFolder).removeRecursively());
        closeDataWindow(Way::Button);
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(VaultWindow::isLoaded());

        // Makes only the empty user folder again; the close writes a new vault file into it.
        QVERIFY(QDir().mkdir(userFolder));
        closeDataWindow(Way::Button);
        // The second close shows no new message.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(!VaultWindow::isLoaded());
        QCOMPARE(folder.decodeVaultFile(User), sampleVault(u"pw"_s));
        // After the wait, the work file holds marker 1.
        QTRY_VERIFY_WITH_TIMEOUT(!LoginWindow::isLoaded(), 10000);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
    }
};

QTEST_MAIN(TestFailedClose)
#include "tst_failedclose.moc"
