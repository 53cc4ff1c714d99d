#include "NewUserDialogDriver.h"

#include "app/Appearance.h"
#include "editor/EntryEditor.h"
#include "editor/VaultWindow.h"
#include "storage/UserList.h"

using namespace Qt::StringLiterals;
using namespace LoginDriver;
using namespace NewUserDialogDriver;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestNewUserDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void design()
    {
        TestFolder folder;
        newUser([](NewUserDialog* window) {
            QCOMPARE(window->windowTitle(), u"Създаване на нов потребител"_s);
            QCOMPARE(window->size(), QSize(243, 80));
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QCOMPARE(okButton(window)->text(), u"OK"_s);
            QVERIFY(okButton(window)->isDefault());
            QCOMPARE(cancelButton(window)->text(), u"Отказ"_s);
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(QApplication::focusWidget(), nameEdit(window));
            window->reject();
        });
    }

    void okOnlyWithAName()
    {
        TestFolder folder;
        newUser([](NewUserDialog* window) {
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
        QCOMPARE(usersFolderEntries(folder), QStringList());
    }

    void createsUserFromTemplate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("latin") << u"ivan"_s;
        QTest::newRow("cyrillic with spaces") << u"Иван Петров"_s;
        // Kept as typed; a space at the end is refused, as Windows would drop it (tst_newuser_refusals).
        QTest::newRow("space in front") << u" Мария"_s;
        QTest::newRow("comma") << u"Петров, Иван"_s;
    }

    void createsUserFromTemplate()
    {
        QFETCH(QString, name);
        TestFolder folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        const QByteArray templateBytes = folder.readFile(folder.folder().templateVault());
        QVERIFY(!templateBytes.isEmpty());
        MessageLog log;

        newUser([&](NewUserDialog* window) {
            typeText(nameEdit(window), name);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
        });

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        const QString vaultPath = folder.path() + u"/Users/"_s + name + u'/' + name + u".Dat"_s;
        QCOMPARE(folder.readFile(vaultPath), templateBytes);
        QCOMPARE(usersFolderEntries(folder), sorted({name, u"Петър"_s}));
        const QStringList entries {QString(), u"Петър"_s, name};
        QCOMPARE(LoginDriver::entries(), entries);
        // Not selected: the user picks the new name to enter.
        QCOMPARE(userList()->currentIndex(), -1);
        QCOMPARE(folder.readFile(folder.folder().userListFile()), listFile(u"2"_s, entries));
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
        TestFolder folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        const QByteArray templateBytes = folder.readFile(folder.folder().templateVault());
        QVERIFY(QDir().mkdir(folder.folder().userFolder(name)));
        if (copyMade)
            writeFile(folder.folder().vaultFile(name), templateBytes);
        MessageLog log;

        newUser([&](NewUserDialog* window) {
            typeText(nameEdit(window), name);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
        });

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QCOMPARE(folder.readFile(folder.folder().vaultFile(name)), templateBytes);
        const QStringList entries {QString(), u"Петър"_s, name};
        QCOMPARE(LoginDriver::entries(), entries);
        QCOMPARE(folder.readFile(folder.folder().userListFile()), listFile(u"2"_s, entries));
    }

    void countThatIsNoNumberCountsAsZero_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QStringList>("entriesBefore");
        QTest::newRow("missing list file") << QByteArray() << false << QStringList {QString()};
        QTest::newRow("empty list file") << QByteArray() << true << QStringList {QString()};
        QTest::newRow("count not a number") << "\"abc\"\r\n\"\"\r\n"_ba << true << QStringList {QString()};
    }

    void countThatIsNoNumberCountsAsZero()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, exists);
        QFETCH(QStringList, entriesBefore);
        TestFolder folder;
        if (exists)
            writeFile(folder.folder().userListFile(), file);
        QCOMPARE(LoginWindow::instance().userNames(), entriesBefore);

        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"ivan"_s);
            QTest::keyClick(nameEdit(window), Qt::Key_Return);
        });

        const QStringList entries = entriesBefore + QStringList {u"ivan"_s};
        QCOMPARE(folder.readFile(folder.folder().userListFile()), listFile(u"1"_s, entries));
        // Read back as the next start reads it.
        UserList reread;
        QVERIFY(UserList::read(folder.folder().userListFile(), &reread, nullptr));
        QCOMPARE(reread.names, entries);
    }

    void newUserLogsInWithTheTemplatePassword()
    {
        TestFolder folder;
        folder.addUser(u"Петър"_s, sampleVault(u"pw"_s));
        MessageLog log;
        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"Нов Потребител"_s);
            QTest::mouseClick(okButton(window), Qt::LeftButton);
        });
        QVERIFY(LoginWindow::isLoaded());

        // The template's slot 1 has no location, so the entry editor comes first; leave it.
        whenModal<EntryEditor>([](EntryEditor* editor) { editor->reject(); });
        logIn(u"Нов Потребител"_s, QString());

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(VaultWindow::isLoaded());
        QCOMPARE(folder.workVault(), Vault {});
    }

    void screenshot()
    {
        TestFolder folder;
        newUser([](NewUserDialog* window) {
            typeText(nameEdit(window), u"Иван Петров"_s);
            QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
            QVERIFY(window->grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/NewUserDialog.png"_s));
        });
    }
};

QTEST_MAIN(TestNewUserDialog)
#include "tst_newuser.moc"
