/*
 * Tests the login window's buttons and its user list file: the show-typing box, the close button
 * against the close box, adding users, and lists that cannot be read or saved. Each test sets up
 * its own TestFolder, drives the LoginWindow singleton through LoginDriver, and reads back the
 * work file, the user list file or the messages that were shown. The cleanup after each test
 * disposes of the windows so the next test starts from a fresh login window.
 */
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "app/Appearance.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"
#include "storage/Cp1251.h"
#include "storage/SafeFile.h"
#include "storage/UserList.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace LoginDriver;

// The login window's buttons and the user list file: showing the typing, closing, new users, a list that cannot be read
// or saved.
class TestLoginButtons : public QObject
{
    Q_OBJECT

private slots:
    // The appearance is applied once, before any test function runs.
    void initTestCase() { Appearance::apply(); }
    // QTest calls this after every test function, failed ones included, so no window is left over
    // for the next test.
    void cleanup() { discardWindows(); }

    // Five letters give five mask characters, and unticking the box masks them again without
    // changing the text.
    void showTypingTogglesTheMask()
    {
        TestFolder folder;
        LoginWindow::instance().show();
        typePassword(u"тайна"_s);
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(passwordEdit()->displayText(), u"*****"_s);
        QTest::mouseClick(showPasswordCheck(), Qt::LeftButton);
        QCOMPARE(passwordEdit()->displayText(), u"тайна"_s);
        QTest::mouseClick(showPasswordCheck(), Qt::LeftButton);
        QCOMPARE(passwordEdit()->displayText(), u"*****"_s);
        QCOMPARE(passwordEdit()->text(), u"тайна"_s);
    }

    // The work file holds marker "1" or nothing or a fragment, and each of these is replaced by
    // marker "0". A whole serialized vault is left as it was.
    void closeButtonWritesTheIdleMarker_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("kept");
        QTest::newRow("after a close") << TestFolder::marker(u"1"_s) << false;
        QTest::newRow("no work file") << QByteArray() << false;
        QTest::newRow("a fragment") << "\"left over\"\r\n\"site1\"\r\n"_ba << false;
        // Never put back by a run that was killed: the only copy of its saves.
        QTest::newRow("an unclosed vault") << sampleVault(u"left over"_s).serialize() << true;
    }
    void closeButtonWritesTheIdleMarker()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, kept);
        TestFolder folder;
        // An empty row means no work file at all, so the file is removed rather than written
        // empty.
        if (before.isEmpty())
            QFile::remove(folder.folder().workFile());
        else
            QVERIFY(SafeFile::write(folder.folder().workFile(), before, nullptr));
        LoginWindow::instance().show();
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        // The kept case compares against the same bytes, so the unclosed vault must come back byte
        // for byte.
        QCOMPARE(folder.workFileBytes(), kept ? before : TestFolder::marker(u"0"_s));
        QVERIFY(!LoginWindow::isLoaded());
        // After the close button no registered window remains.
        QCOMPARE(WindowRegistry::instance().count(), 0);
    }

    // Closing the window itself, not through its button, leaves the missing work file missing.
    void closeBoxWritesNothing()
    {
        TestFolder folder;
        LoginWindow::instance().show();
        LoginWindow::instance().close();
        QVERIFY(!LoginWindow::isLoaded());
        QVERIFY(!QFile::exists(folder.folder().workFile()));
    }

    // With no vault open the marker only confirms that: a failure to write it loses nothing and asks
    // nothing of the user, so the program closes without a word and leaves what is there alone.
    void closeButtonClosesQuietlyWhenTheMarkerCannotBeWritten()
    {
        TestFolder folder;
        // A folder with the work file's name makes the marker write fail.
        QVERIFY(QDir(folder.path()).mkdir(u"Data1.dat"_s));
        MessageLog log;
        LoginWindow::instance().show();
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(!LoginWindow::isLoaded());
        // The folder is still there afterwards: nothing was removed to make room for the marker.
        QVERIFY(QFileInfo(folder.folder().workFile()).isDir());
    }

    void appendedUserIsListedAndSaved()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow& login = LoginWindow::instance();
        QString error;
        // The error text is printed if the append fails.
        QVERIFY2(login.appendUser(u"Мария"_s, &error), qPrintable(error));
        const QStringList expected {QString(), u"Иван"_s, u"Мария"_s};
        // Index 0 holds the empty entry that heads every list.
        QCOMPARE(login.userNames(), expected);
        // Appending does not select the new name, so "Влез" stays disabled.
        QCOMPARE(userList()->currentIndex(), -1);
        QVERIFY(!enterButton()->isEnabled());
        UserList saved;
        QVERIFY(UserList::read(folder.folder().userListFile(), &saved, nullptr));
        // The count is "2" for three names, because the leading empty entry is not counted.
        QCOMPARE(saved.count, u"2"_s);
        QCOMPARE(saved.names, expected);
    }

    void appendedUserIsTakenBackWhenTheListCannotBeSaved()
    {
        TestFolder folder;
        LoginWindow& login = LoginWindow::instance();
        // A folder with the list file's name makes saving the list fail.
        QVERIFY(QDir(folder.path()).mkdir(u"Ravlen.dat"_s));
        QString error;
        QVERIFY(!login.appendUser(u"Мария"_s, &error));
        QVERIFY(!error.isEmpty());
        // The name is taken back, leaving only the empty entry.
        QCOMPARE(login.userNames(), QStringList {QString()});
        // Nothing of the failed attempt is counted.
        QVERIFY(QDir(folder.path()).rmdir(u"Ravlen.dat"_s));
        QVERIFY2(login.appendUser(u"Мария"_s, &error), qPrintable(error));
        UserList saved;
        QVERIFY(UserList::read(folder.folder().userListFile(), &saved, nullptr));
        // A count of "1" shows that the failed attempt left nothing behind.
        QCOMPARE(saved.count, u"1"_s);
    }

    void unreadableListIsNeverShownEmptyNorWrittenOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a pipe") << u"fifo"_s;
        QTest::newRow("too large") << u"large"_s;
        QTest::newRow("a link out of the folder") << u"link"_s;
    }
    // Each row puts something other than a plain readable file at the list's place. Showing the
    // window must warn about that file, and a later append must refuse to overwrite it.
    void unreadableListIsNeverShownEmptyNorWrittenOver()
    {
        QFETCH(QString, kind);
        TestFolder folder;
        const QString list = folder.folder().userListFile();
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(u"names"_s);
        if (kind == u"folder"_s)
            QVERIFY(QDir().mkdir(list));
#ifdef Q_OS_WIN
        // Windows has no pipe that takes a name in a folder, and QFile::link makes a shortcut there.
        if (kind == u"fifo"_s || kind == u"link"_s)
            QSKIP("Windows makes no pipe or link of this kind here (see tst_safefile_windows)");
#else
        if (kind == u"fifo"_s)
            QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
#endif
        if (kind == u"large"_s) {
            QFile big(list);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // The file is sized to 17 MiB, which the row calls too large, without writing its
            // content.
            QVERIFY(big.resize(17 * 1024 * 1024));
        }
        if (kind == u"link"_s) {
            // The file outside holds a list in the normal form, so the link is refused for where
            // it points and not for its content.
            QVERIFY(SafeFile::write(outside, "\"1\"\r\n\"\"\r\n\"Иван\"\r\n\"\"\r\n"_ba, nullptr));
            QVERIFY(QFile::link(outside, list));
        }
        const QFileInfo before(list);
        MessageLog log;

        LoginWindow& login = LoginWindow::instance();
        login.show();
        // The warning is waited for, because it may come from the event loop after show() returns.
        QTRY_COMPARE(log.shown().size(), 1);
        QVERIFY2(log.last().prompt.contains(QDir::toNativeSeparators(list)), qPrintable(log.last().prompt));
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QString error;
        QVERIFY(!login.appendUser(u"Мария"_s, &error));
        const QFileInfo after(list);
        // The type, link state and size are compared before and after, so neither the load nor the
        // refused append replaced the thing at the list's place.
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.size(), before.size());
        if (kind == u"link"_s)
            QCOMPARE(folder.readFile(outside), "\"1\"\r\n\"\"\r\n\"Иван\"\r\n\"\"\r\n"_ba);
    }

    void newButtonOpensTheNewUserWindowModally()
    {
        TestFolder folder;
        LoginWindow::instance().show();
        bool seen = false;
        // The handler runs while the dialog is modal and rejects it, so the click returns.
        whenModal<NewUserDialog>([&](NewUserDialog* window) {
            seen = true;
            window->reject();
        });
        QTest::mouseClick(newUserButton(), Qt::LeftButton);
        QVERIFY(seen);
        // After the rejection the dialog is gone and the login window remains.
        QVERIFY(!isShown<NewUserDialog>());
        QVERIFY(LoginWindow::isLoaded());
    }
};

// QTEST_MAIN provides the main function for this test class.
QTEST_MAIN(TestLoginButtons)
#include "tst_login_buttons.moc"
