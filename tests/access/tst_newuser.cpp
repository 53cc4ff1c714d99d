/*
 * These tests open NewUserDialog through newUser(), whose callback acts on the dialog while it is
 * open modally, and then inspect what was made in the data folder. They check the dialog's design
 * and OK button, that a new user gets a copy of the template vault byte for byte, is added to the
 * login list unpicked and is written to the list file, and that users left half made by a killed
 * "Нов" are finished. They also check that refused names, a missing template, an unwritable list
 * and each way of cancelling change nothing. The results are read through usersFolderEntries(),
 * listFile(count, entries), LoginDriver::entries() and a MessageLog created before the dialog
 * opens.
 */
#include "NewUserDialogDriver.h"
#include "WindowSuite.h"

#include "editor/EntryEditor.h"
#include "editor/VaultWindow.h"
#include "storage/UserList.h"

using namespace Qt::StringLiterals;
using namespace LoginDriver;
using namespace NewUserDialogDriver;

// The new-user window: its design, the user made from the template and listed, the names and the states
// of the folder it refuses, and a cancel that makes nothing.
class TestNewUser : public WindowSuite
{
    Q_OBJECT

private slots:
    void design()
    {
        // Every callback ends by closing the dialog, through OK, "Отказ", reject(), the close box
        // or Esc, so newUser can return.
        newUser([](NewUserDialog* window) {
            QCOMPARE(window->windowTitle(), u"Създаване на нов потребител"_s);
            QCOMPARE(window->size(), QSize(243, 80));
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QCOMPARE(okButton(window)->text(), u"OK"_s);
            QVERIFY(okButton(window)->isDefault());
            QCOMPARE(cancelButton(window)->text(), u"Отказ"_s);
            QVERIFY(QTest::qWaitForWindowActive(window));
            // When the dialog opens, the focus starts in the name box.
            QCOMPARE(QApplication::focusWidget(), nameEdit(window));
            window->reject();
        });
    }

    void okOnlyWithAName()
    {
        TestFolder& folder = *m_folder;
        newUser([](NewUserDialog* window) {
            // OK is enabled only while the name box holds text: one letter enables it, and
            // deleting that letter disables it again.
            QVERIFY(!okButton(window)->isEnabled());
            typeText(nameEdit(window), u"И"_s);
            QVERIFY(okButton(window)->isEnabled());
            QTest::keyClick(nameEdit(window), Qt::Key_Backspace);
            QVERIFY(!okButton(window)->isEnabled());
            // Enter on a disabled default button creates nothing.
            QTest::keyClick(nameEdit(window), Qt::Key_Return);
            QVERIFY(isShown<NewUserDialog>());
            QTest::mouseClick(cancelButton(window), Qt::LeftButton);
        });
        // Nothing is created in the users folder.
        QCOMPARE(usersFolderEntries(folder), QStringList());
    }

    void createsUserFromTemplate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("latin") << u"ivan"_s;
        QTest::newRow("cyrillic with spaces") << u"Иван Петров"_s;
        // Kept as typed; a space at the end is refused, as Windows would drop it (refusedName).
        QTest::newRow("space in front") << u" Мария"_s;
        // Spaces inside a name and commas are accepted and kept as typed.
        QTest::newRow("comma") << u"Петров, Иван"_s;
    }

    void createsUserFromTemplate()
    {
        QFETCH(QString, name);
        TestFolder& folder = *m_folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        const QByteArray templateBytes = readFile(folder.folder().templateVault());
        // The template must hold bytes, or the later byte comparison with the copy would prove
        // nothing.
        QVERIFY(!templateBytes.isEmpty());
        MessageLog log;

        newUser([&](NewUserDialog* window) {
            typeText(nameEdit(window), name);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
        });

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        // Each user's vault lies in a folder of its own, as Users/<name>/<name>.Dat, and is an
        // exact copy of the template.
        const QString vaultPath = folder.path() + u"/Users/"_s + name + u'/' + name + u".Dat"_s;
        QCOMPARE(readFile(vaultPath), templateBytes);
        QCOMPARE(usersFolderEntries(folder), sorted({name, u"Петър"_s}));
        const QStringList entries {QString(), u"Петър"_s, name};
        QCOMPARE(LoginDriver::entries(), entries);
        // Not selected: the user picks the new name to enter.
        QCOMPARE(userList()->currentIndex(), -1);
        // The count written is 2, the number of named users; the empty first entry is not counted.
        QCOMPARE(readFile(folder.folder().userListFile()), listFile(u"2"_s, entries));
    }

    // "Нов" killed after the folder or the template copy was made, before the list named the user: the
    // next "Нов" with that name finishes the user instead of refusing the name for ever.
    void userLeftUnlistedByAKillIsFinished_data()
    {
        QTest::addColumn<bool>("copyMade");
        QTest::newRow("folder only") << false;
        QTest::newRow("template copy made") << true;
    }
    void userLeftUnlistedByAKillIsFinished()
    {
        QFETCH(bool, copyMade);
        const QString name = u"Мария"_s;
        TestFolder& folder = *m_folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        const QByteArray templateBytes = readFile(folder.folder().templateVault());
        // The user's folder is made by hand, as a killed "Нов" would leave it, with the template
        // copy added only in the second row.
        QVERIFY(QDir().mkdir(folder.folder().userFolder(name)));
        if (copyMade)
            writeFile(folder.folder().vaultFile(name), templateBytes);
        MessageLog log;

        newUser([&](NewUserDialog* window) {
            typeText(nameEdit(window), name);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
        });

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        // Whichever stage was left behind, the result equals a fresh creation: no message, the
        // template bytes, and a list counting 2.
        QCOMPARE(readFile(folder.folder().vaultFile(name)), templateBytes);
        const QStringList entries {QString(), u"Петър"_s, name};
        QCOMPARE(LoginDriver::entries(), entries);
        QCOMPARE(readFile(folder.folder().userListFile()), listFile(u"2"_s, entries));
    }

    void countThatIsNoNumberCountsAsZero_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QStringList>("entriesBefore");
        // A missing file, an empty file and a count that is not a number all give just the empty
        // entry, and the first user added is written with count 1.
        QTest::newRow("missing list file") << QByteArray() << false << QStringList {QString()};
        QTest::newRow("empty list file") << QByteArray() << true << QStringList {QString()};
        QTest::newRow("count not a number") << "\"abc\"\r\n\"\"\r\n"_ba << true << QStringList {QString()};
    }

    void countThatIsNoNumberCountsAsZero()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, exists);
        QFETCH(QStringList, entriesBefore);
        TestFolder& folder = *m_folder;
        if (exists)
            writeFile(folder.folder().userListFile(), file);
        QCOMPARE(LoginWindow::instance().userNames(), entriesBefore);

        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"ivan"_s);
            // Return in the name box triggers the default OK.
            QTest::keyClick(nameEdit(window), Qt::Key_Return);
        });

        const QStringList entries = entriesBefore + QStringList {u"ivan"_s};
        QCOMPARE(readFile(folder.folder().userListFile()), listFile(u"1"_s, entries));
        // Read back as the next start reads it.
        UserList reread;
        // The names read back must include the empty first entry followed by "ivan".
        QVERIFY(UserList::read(folder.folder().userListFile(), &reread, nullptr));
        QCOMPARE(reread.names, entries);
    }

    void newUserLogsInWithTheTemplatePassword()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        MessageLog log;
        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"Нов Потребител"_s);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
        });
        QVERIFY(LoginWindow::isLoaded());

        // The template's slot 1 has no location, so the entry editor comes first; leave it.
        whenModal<EntryEditor>([](EntryEditor* editor) { editor->reject(); });
        // The new user enters with an empty password, the one the template vault carries.
        logIn(u"Нов Потребител"_s, QString());

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(VaultWindow::isLoaded());
        // The work file then holds a vault equal to a default-made Vault.
        QCOMPARE(folder.workVault(), Vault {});
    }

    void refusedName_data()
    {
        QTest::addColumn<QString>("name");
        // An empty value checks only that some warning appears, since every prompt contains the
        // empty string.
        QTest::addColumn<QString>("says"); // words the message must hold, when the row names them
        QTest::newRow("only spaces") << u"   "_s << QString();
        QTest::newRow("slash") << u"a/b"_s << QString();
        QTest::newRow("backslash") << u"a\\b"_s << QString();
        QTest::newRow("climbing out") << u"../Петър"_s << QString();
        QTest::newRow("dot") << u"."_s << QString();
        QTest::newRow("dot dot") << u".."_s << QString();
        QTest::newRow("tab") << u"a\tb"_s << QString();
        QTest::newRow("double quote") << u"a\"b"_s << QString();
        QTest::newRow("colon") << u"c:x"_s << QString();
        // "李" cannot be written in Windows-1251, so the name is refused.
        QTest::newRow("outside Windows-1251") << u"李"_s << QString();
        QTest::newRow("existing user") << u"Петър"_s << QString();
        // "stray" is a folder under Users that already holds a file of its own, so it is not taken
        // for an unfinished user.
        QTest::newRow("existing folder") << u"stray"_s << QString();
        // What Windows cannot hold is refused on every system: the data folder may be carried there.
        QTest::newRow("ends in a space") << u"Иван "_s << u"интервал или точка"_s;
        QTest::newRow("ends in a dot") << u"Иван."_s << u"интервал или точка"_s;
        QTest::newRow("device name") << u"CON"_s << u"устройства"_s;
        QTest::newRow("device name, small letters") << u"lpt1"_s << u"устройства"_s;
        QTest::newRow("device name with extension") << u"nul.txt"_s << u"устройства"_s;
    }

    void refusedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, says);
        TestFolder& folder = *m_folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        // Not an unfinished new user of that name: the folder holds a file of its own.
        QVERIFY(QDir(folder.folder().usersFolder()).mkdir(u"stray"_s));
        QFile notes(folder.folder().userFolder(u"stray"_s) + u"/notes.txt"_s);
        // Four bytes are written and checked, so the folder is certainly not empty.
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("keep") == 4);
        notes.close();
        // Snapshots of the vault, the list file and the data folder's top level must all be
        // unchanged after the refusal.
        const QByteArray vaultBefore = readFile(folder.folder().vaultFile(u"Петър"_s));
        const QByteArray listBefore = readFile(folder.folder().userListFile());
        const QStringList rootBefore = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        MessageLog log;

        newUser([&](NewUserDialog* window) {
            // Typed as text can hold it: a tab would move the focus instead.
            nameEdit(window)->setText(name);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
            // After a refusal the dialog stays open, so the user can correct the name; the test
            // then cancels it.
            QVERIFY(isShown<NewUserDialog>());
            QTest::mouseClick(cancelButton(window), Qt::LeftButton);
        });

        // Each refusal shows exactly one warning and creates or changes nothing.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(!log.last().prompt.isEmpty());
        QVERIFY2(log.last().prompt.contains(says), qPrintable(log.last().prompt));
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(usersFolderEntries(folder), sorted({u"stray"_s, u"Петър"_s}));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
        QCOMPARE(readFile(folder.folder().vaultFile(u"Петър"_s)), vaultBefore);
        QCOMPARE(readFile(folder.folder().userListFile()), listBefore);
        QCOMPARE(LoginDriver::entries(), (QStringList {QString(), u"Петър"_s}));
    }

    void missingTemplateLeavesNothing()
    {
        TestFolder& folder = *m_folder;
        // Without the template there is nothing to copy, so the user cannot be made.
        QVERIFY(QFile::remove(folder.folder().templateVault()));
        MessageLog log;
        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"ivan"_s);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
            QVERIFY(isShown<NewUserDialog>());
            window->reject();
        });
        QCOMPARE(log.shown().size(), 1);
        // The warning names the missing template file.
        QVERIFY(log.last().prompt.contains(u"MatricaZaFiles.dat"_s));
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // Nothing is left behind: no user folder, no list file, and the login list still holds
        // only the empty entry.
        QCOMPARE(usersFolderEntries(folder), QStringList());
        QVERIFY(!QFile::exists(folder.folder().userListFile()));
        QCOMPARE(LoginDriver::entries(), QStringList {QString()});
    }

    void unwritableListLeavesNothing()
    {
        TestFolder& folder = *m_folder;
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
        // Both the read warning and the add warning name the list path with the platform's
        // separators.
        QVERIFY(prompts.filter(QDir::toNativeSeparators(folder.folder().userListFile())).size() == 2);
        QCOMPARE(prompts.filter(u"Потребителят „ivan“ не е създаден"_s).size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(usersFolderEntries(folder), QStringList());
        // A list that cannot be read shows no entries at all, not even the empty first entry.
        QCOMPARE(LoginDriver::entries(), QStringList());
        // The directory in the list file's place is left as it was.
        QVERIFY(QFileInfo(folder.folder().userListFile()).isDir());
    }

    void cancelCreatesNothing_data()
    {
        // Way 0 clicks "Отказ", way 1 closes the window and way 2 presses Esc; each must create
        // nothing even with a name typed.
        QTest::addColumn<int>("way");
        QTest::newRow("Отказ") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Esc") << 2;
    }

    void cancelCreatesNothing()
    {
        QFETCH(int, way);
        TestFolder& folder = *m_folder;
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
        QVERIFY(LoginWindow::isLoaded());
    }
};

QTEST_MAIN(TestNewUser)
#include "tst_newuser.moc"
