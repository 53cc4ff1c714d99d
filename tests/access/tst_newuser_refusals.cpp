/*
 * Qt Test cases checking that the new-user dialog refuses bad names, a missing template vault and
 * an unreadable user list, and that cancelling it creates nothing. Each test builds its own
 * TestFolder and watches message boxes with MessageLog. It drives the dialog through newUser with
 * a callback that types a name, presses OK, expects the dialog still shown and then dismisses it.
 * Afterwards it checks the users folder, the folder root, the existing vault and list files and
 * LoginDriver::entries(), so a refusal may leave no trace on disk. cleanup discards windows
 * between tests.
 */
#include "NewUserDialogDriver.h"

#include "app/Appearance.h"

using namespace Qt::StringLiterals;
using namespace LoginDriver;
using namespace NewUserDialogDriver;

class TestNewUserDialogRefusals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    // Each row is one name the dialog must refuse. An empty "says" makes the contains check in
    // refusedName pass for any prompt, so those rows only require one non-empty warning.
    void refusedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("says"); // words the message must hold, when the row names them
        QTest::newRow("only spaces") << u"   "_s << QString();
        QTest::newRow("slash") << u"a/b"_s << QString();
        QTest::newRow("backslash") << u"a\\b"_s << QString();
        // Would reach the existing user's folder through the parent folder if the name were joined
        // to a path unchecked.
        QTest::newRow("climbing out") << u"../Петър"_s << QString();
        QTest::newRow("dot") << u"."_s << QString();
        QTest::newRow("dot dot") << u".."_s << QString();
        QTest::newRow("tab") << u"a\tb"_s << QString();
        QTest::newRow("double quote") << u"a\"b"_s << QString();
        QTest::newRow("colon") << u"c:x"_s << QString();
        QTest::newRow("outside Windows-1251") << u"李"_s << QString();
        // Same name as the user refusedName adds before typing.
        QTest::newRow("existing user") << u"Петър"_s << QString();
        // Same name as the folder refusedName creates with a notes.txt inside, so a folder that is
        // not a listed user is refused too.
        QTest::newRow("existing folder") << u"stray"_s << QString();
        // What Windows cannot hold is refused on every system: the data folder may be carried there.
        QTest::newRow("ends in a space") << u"Иван "_s << u"интервал или точка"_s;
        QTest::newRow("ends in a dot") << u"Иван."_s << u"интервал или точка"_s;
        QTest::newRow("device name") << u"CON"_s << u"устройства"_s;
        // Device names are refused whatever their letter case, and also with an extension after
        // them.
        QTest::newRow("device name, small letters") << u"lpt1"_s << u"устройства"_s;
        QTest::newRow("device name with extension") << u"nul.txt"_s << u"устройства"_s;
    }

    void refusedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        TestFolder folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        // Not an unfinished new user of that name: the folder holds a file of its own.
        QVERIFY(QDir(folder.folder().usersFolder()).mkdir(u"stray"_s));
        QFile notes(folder.folder().userFolder(u"stray"_s) + u"/notes.txt"_s);
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("keep") == 4);
        notes.close();
        // Snapshots of the vault, the list and the folder root, compared after the refusal to
        // prove nothing was rewritten or added.
        const QByteArray vaultBefore = folder.readFile(folder.folder().vaultFile(u"Петър"_s));
        const QByteArray listBefore = folder.readFile(folder.folder().userListFile());
        const QStringList rootBefore = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        MessageLog log;

        newUser([&](NewUserDialog* window) {
            // Typed as text can hold it: a tab would move the focus instead.
            nameEdit(window)->setText(name);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
            // Still shown after OK means the name was refused and the dialog did not accept.
            QVERIFY(isShown<NewUserDialog>());
            QTest::mouseClick(cancelButton(window), Qt::LeftButton);
        });

        QCOMPARE(log.shown().size(), 1);
        QVERIFY(!log.last().prompt.isEmpty());
        QVERIFY2(log.last().prompt.contains(says), qPrintable(log.last().prompt));
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // Only the two entries made above may exist, so no partial folder is left for the refused
        // name.
        QCOMPARE(usersFolderEntries(folder), sorted({u"stray"_s, u"Петър"_s}));
        // Catches names such as "../Петър" that could create something beside the users folder
        // instead of inside it.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
        QCOMPARE(folder.readFile(folder.folder().vaultFile(u"Петър"_s)), vaultBefore);
        QCOMPARE(folder.readFile(folder.folder().userListFile()), listBefore);
        QCOMPARE(LoginDriver::entries(), (QStringList {QString(), u"Петър"_s}));
    }

    void missingTemplateLeavesNothing()
    {
        TestFolder folder;
        // With the template vault gone, the new user has nothing to be created from, and the
        // refusal must name that file.
        QVERIFY(QFile::remove(folder.folder().templateVault()));
        MessageLog log;
        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"ivan"_s);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
            QVERIFY(isShown<NewUserDialog>());
            window->reject();
        });
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(log.last().prompt.contains(u"MatricaZaFiles.dat"_s));
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // No user folder and no list file may be left behind once creation fails.
        QCOMPARE(usersFolderEntries(folder), QStringList());
        QVERIFY(!QFile::exists(folder.folder().userListFile()));
        QCOMPARE(LoginDriver::entries(), QStringList {QString()});
    }

    void unwritableListLeavesNothing()
    {
        TestFolder folder;
        // A folder where the list file belongs: it can be neither read nor written.
        QVERIFY(QDir().mkdir(folder.folder().userListFile()));
        MessageLog log;
        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"ivan"_s);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
            QVERIFY(isShown<NewUserDialog>());
            window->reject();
        });
        // Told once when the list could not be read, and again when the user could not be added.
        QCOMPARE(log.shown().size(), 2);
        const QStringList prompts = log.prompts();
        // Both warnings name the list path in native separators, so the user sees which file
        // failed.
        QVERIFY(prompts.filter(QDir::toNativeSeparators(folder.folder().userListFile())).size() == 2);
        QCOMPARE(prompts.filter(u"Потребителят „ivan“ не е създаден"_s).size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(usersFolderEntries(folder), QStringList());
        // Empty, not even the first empty entry seen in refusedName, since the list could not be
        // read.
        QCOMPARE(LoginDriver::entries(), QStringList());
        // Nothing replaced the directory with a list file.
        QVERIFY(QFileInfo(folder.folder().userListFile()).isDir());
    }

    void cancelCreatesNothing_data()
    {
        // Ways to dismiss: 0 clicks the cancel button, 1 closes the window, 2 presses Esc in the
        // name box.
        QTest::addColumn<int>("way");
        QTest::newRow("Отказ") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Esc") << 2;
    }

    void cancelCreatesNothing()
    {
        QFETCH(int, way);
        TestFolder folder;
        newUser([way](NewUserDialog* window) {
            typeText(nameEdit(window), u"ivan"_s);
            if (way == 0)
                QTest::mouseClick(cancelButton(window), Qt::LeftButton);
            else if (way == 1)
                window->close();
            else
                QTest::keyClick(nameEdit(window), Qt::Key_Escape);
        });
        QCOMPARE(usersFolderEntries(folder), QStringList());
        QVERIFY(!QFile::exists(folder.folder().userListFile()));
        // After any of the three ways, the login window is loaded again.
        QVERIFY(LoginWindow::isLoaded());
    }
};

QTEST_MAIN(TestNewUserDialogRefusals)
#include "tst_newuser_refusals.moc"
