// The road of one vault on a disk that fills up while the vault is open: "Запиши" and the close fail
// with a Bulgarian reason, every file keeps what it held, the data window stays open and the work file
// is not wiped; once there is room again the close puts the saved vault back.
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "NewUserDialogDriver.h"
#include "SmallDisk.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "access/VaultClosing.h"
#include "editor/VaultWindow.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString User = u"Иван"_s;

// The one user each test adds and logs in as.
Vault fullVault()
{
    Vault vault;
    vault.masterPassword = u"главна парола"_s;
    for (int s = 0; s < Vault::SlotCount; ++s)
        vault.slotList[s] = {u"https://www.example-%1.com/login?next=/account"_s.arg(s + 1),
                             u"потребител.%1@example.com"_s.arg(s + 1),
                             u"Pa55-dума-%1-дълга-и-сложна"_s.arg(s + 1)};
    return vault;
}

} // namespace

// Lets Vault be a QTest data column, as fullDiskLosesNothing_data needs.
Q_DECLARE_METATYPE(Vault)

class TestFullDiskClose : public WindowSuite
{
    Q_OBJECT

private slots:

    // A new user on a full disk: no folder, no vault, the list file as it was, and a Bulgarian reason.
    void newUserOnAFullDiskLeavesNothing_data()
    {
        // Whether a user is already listed before the disk fills: false covers the very first
        // user, true a list that holds one name.
        QTest::addColumn<bool>("listed");
        QTest::newRow("first user") << false;
        QTest::newRow("a one-name list") << true;
    }
    void newUserOnAFullDiskLeavesNothing()
    {
        QFETCH(bool, listed);
        TestFolder& folder = *m_folder;
        SmallDisk disk(folder.path(), "2m");
        if (!disk.isMounted())
            QSKIP(qPrintable(u"cannot mount a small tmpfs here: "_s + disk.why()));
        QVERIFY(QDir(folder.path()).mkdir(u"Users"_s));
        // The new user's vault is made from the template, so the template must exist before the
        // disk is filled.
        QVERIFY(VaultCodec::encodeFile(
            folder.folder().templateVault(), Vault().serialize(), Settings::DefaultOffset, nullptr));
        if (listed)
            folder.addUser(User, Vault());
        // Snapshots taken while there is still room; after the failed creation both must compare
        // equal, byte for byte and name for name.
        const QByteArray list = readFile(folder.folder().userListFile());
        const QStringList users = QDir(folder.folder().usersFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Leaves no free bytes at all, so even the first write of the new user's folder or list
        // fails.
        fillDiskLeaving(folder.path(), 0);
        MessageLog log;

        NewUserDialogDriver::newUser([](NewUserDialog* window) {
            typeText(NewUserDialogDriver::nameEdit(window), u"Мария"_s);
            QTest::mouseClick(NewUserDialogDriver::okButton(window), Qt::LeftButton);
            window->reject();
        });

        // Exactly one message, which names "Мария" in its opening words and gives lack of space as
        // the reason.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY2(log.last().prompt.startsWith(u"Потребителят „Мария“ не е създаден"_s), qPrintable(log.last().prompt));
        QVERIFY2(log.last().prompt.contains(u"място"_s), qPrintable(log.last().prompt));
        // The folder list and the list file are unchanged, and the login window offers no "Мария".
        QCOMPARE(QDir(folder.folder().usersFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), users);
        QCOMPARE(readFile(folder.folder().userListFile()), list);
        QVERIFY(!LoginWindow::instance().userNames().contains(u"Мария"_s));
    }

    void fullDiskLosesNothing_data()
    {
        QTest::addColumn<Vault>("vault");
        QTest::newRow("template-sized vault") << Vault();
        QTest::newRow("full vault") << fullVault();
    }
    void fullDiskLosesNothing()
    {
        QFETCH(Vault, vault);
        TestFolder& folder = *m_folder;
        SmallDisk disk(folder.path(), "2m");
        if (!disk.isMounted())
            QSKIP(qPrintable(u"cannot mount a small tmpfs here: "_s + disk.why()));
        QVERIFY(QDir(folder.path()).mkdir(u"Users"_s));
        folder.addUser(User, vault);
        const QString vaultPath = folder.folder().vaultFile(User);
        MessageLog log;

        // The template's empty first slot opens the entry editor at the login.
        if (vault.slotList[0].location.isEmpty()) {
            whenModal<EntryEditor>([](EntryEditor* editor) {
                QTest::mouseClick(EntryEditorDriver::cancelButton(editor), Qt::LeftButton);
            });
        }
        LoginDriver::logIn(User, vault.masterPassword);
        // The first save below has room, so it must raise no message.
        QVERIFY(VaultWindow::isLoaded());
        const Slot entry {u"saved.example"_s, u"аз"_s, u"записана"_s};
        VaultWindow::instance().replaceSelectedEntry(entry);
        VaultWindowDriver::press(VaultWindowDriver::saveButton());
        QVERIFY(log.isEmpty());
        // The work file holds the plain serialization of the open vault as last saved, here the
        // vault with slot 0 replaced.
        Vault saved = vault;
        saved.slotList[0] = entry;
        const QByteArray vaultBefore = readFile(vaultPath);
        const QByteArray work = folder.workFileBytes();
        QCOMPARE(work, saved.serialize());

        // With the disk full, the unsaved edit's save fails with a space message and the work file
        // keeps the first save's bytes.
        fillDiskLeaving(folder.path(), 0);
        VaultWindow::instance().replaceSelectedEntry({u"unsaved"_s, u"unsaved"_s, u"unsaved"_s});
        VaultWindowDriver::press(VaultWindowDriver::saveButton());
        QCOMPARE(log.shown().size(), 1);
        QVERIFY2(log.last().prompt.contains(u"място"_s), qPrintable(log.last().prompt));
        QCOMPARE(folder.workFileBytes(), work);

        // The first save's vault goes back at the close, not the refused one; the disk is still full.
        VaultWindow::instance().replaceSelectedEntry(entry);
        VaultWindowDriver::press(VaultWindowDriver::saveButton());
        // Discards any message the repeated save raised, so only the close's own message is
        // counted.
        log.clear();
        VaultWindowDriver::press(VaultWindowDriver::closeButton());
        // The refused close keeps the window loaded and visible and leaves the vault file and the
        // work file as they were.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY2(log.last().prompt.contains(u"място"_s), qPrintable(log.last().prompt));
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(VaultWindow::instance().isVisible());
        QCOMPARE(readFile(vaultPath), vaultBefore);
        QCOMPARE(folder.workFileBytes(), work);

        // With the ballast gone there is room, and the same close unloads the window and writes
        // the first save's content to the vault file.
        QVERIFY(QFile::remove(folder.path() + u"/ballast"_s));
        VaultWindowDriver::press(VaultWindowDriver::closeButton());
        QVERIFY(!VaultWindow::isLoaded());
        QCOMPARE(folder.decodeVaultFile(User), saved);
        // The closing object outlives the window; finishNow completes it, after which the work
        // file holds the marker with "1".
        QVERIFY(VaultClosing::current());
        VaultClosing::current()->finishNow();
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        // Runs objects queued with deleteLater now, so none of them carry over into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A GUI main, as these tests open real windows.
QTEST_MAIN(TestFullDiskClose)
#include "tst_fulldiskclose.moc"
