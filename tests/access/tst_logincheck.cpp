/*
 * Tests the login check end to end: right and wrong passwords, what a login writes to the work
 * file, and the vaults it refuses. Each test builds a TestFolder with users and vault files, logs
 * in through LoginDriver and records messages in a MessageLog. It then checks the prompts, the
 * work file's bytes and which window is loaded and visible. The file-level helpers build the
 * expected "damaged vault" text, write vault bytes without encoding them, and assert the state
 * after a refusal.
 */
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/LoginWindow.h"
#include "app/Appearance.h"
#include "editor/EntryEditor.h"
#include "editor/VaultWindow.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LoginDriver;

namespace {

// Whose vault, that its file is untouched, and the way back: a backup of the file, which is named.
QString garbledVault(const TestFolder& folder, const QString& user)
{
    // The expected warning names the user and gives the vault file's path with native separators.
    return u"Трезорът на „%1“ е повреден или непълен и Ravlen не може да го отвори. Файлът му не е променян. Ако "
           u"имате резервно копие, върнете от него файла „%2“."_s.arg(
               user, QDir::toNativeSeparators(folder.folder().vaultFile(user)));
}

// The bytes go to the vault file as they are. QVERIFY can only return from this void function, so
// a failed open stops the helper and not the calling test.
void writeRawVault(const TestFolder& folder, const QString& name, const QByteArray& content)
{
    QDir(folder.folder().usersFolder()).mkpath(name);
    QFile file(folder.folder().vaultFile(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// This is the state after a refused login: no data window is loaded, and the login window is
// loaded and visible.
void verifyRefusedWithoutDataWindow()
{
    QVERIFY(!VaultWindow::isLoaded());
    QVERIFY(LoginWindow::isLoaded());
    QVERIFY(LoginWindow::instance().isVisible());
}

} // namespace

class TestLoginCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void rightPasswordOpensTheVault_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("latin") << u"secret"_s << u"secret"_s;
        QTest::newRow("cyrillic with я") << u"Моята парола я"_s << u"Моята парола я"_s;
        QTest::newRow("empty master password") << QString() << QString();
        // The stored password is a precomposed й, while the typed one is и followed by a combining
        // breve. The test expects these two forms to match.
        QTest::newRow("typed decomposed й") << u"й"_s << u"и\u0306"_s;
    }

    void rightPasswordOpensTheVault()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        TestFolder folder;
        const Vault vault = sampleVault(stored);
        folder.addUser(u"Иван"_s, vault);
        MessageLog log;

        logIn(u"Иван"_s, typed);

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(!LoginWindow::isLoaded());
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(VaultWindow::instance().isVisible());
        // The work file ends up holding exactly the stored vault.
        QCOMPARE(folder.workVault(), vault);
    }

    // The data window's load opens the entry editor for an empty first slot, and the login check
    // waits for it: the login window is still there and the data window not yet shown.
    void emptyFirstSlotOpensTheEditorBeforeTheDataWindow()
    {
        TestFolder folder;
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[0].location.clear();
        folder.addUser(u"Иван"_s, vault);
        bool loginShown = false;
        // This starts true, so the later check passes only if the handler saw the data window
        // hidden.
        bool dataWindowShown = true;
        bool seen = false;
        bool vaultInWorkFile = false;
        whenModal<EntryEditor>([&](EntryEditor* editor) {
            seen = true;
            loginShown = LoginWindow::isLoaded() && LoginWindow::instance().isVisible();
            // The work file is read inside the handler, while the editor is still open.
            vaultInWorkFile = folder.workVault() == vault;
            dataWindowShown = VaultWindow::isLoaded() && VaultWindow::instance().isVisible();
            editor->reject();
        });

        logIn(u"Иван"_s, u"pw"_s);

        QVERIFY(seen);
        QVERIFY(loginShown);
        QVERIFY(!dataWindowShown);
        // The vault is in the work file by then.
        QVERIFY(vaultInWorkFile);
        // Once the editor is rejected, the login finishes: the login window goes and the data
        // window shows.
        QVERIFY(!LoginWindow::isLoaded());
        QVERIFY(VaultWindow::instance().isVisible());
    }

    void enterInThePasswordBoxLogsIn()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow::instance().show();
        // Enter before anyone is picked does nothing.
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QVERIFY(LoginWindow::isLoaded()); // nobody picked yet: "Влез" is disabled
        pick(u"Иван"_s);
        typePassword(u"pw"_s);
        QTest::keyClick(passwordEdit(), Qt::Key_Return);
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(!LoginWindow::isLoaded());
    }

    void wrongPasswordLeavesOnlyTheMarker_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("different") << u"secret"_s << u"guess"_s;
        // Letter case counts, in Latin and in Cyrillic alike.
        QTest::newRow("letter case") << u"Secret"_s << u"secret"_s;
        QTest::newRow("cyrillic letter case") << u"парола"_s << u"Парола"_s;
        QTest::newRow("nothing typed") << u"secret"_s << QString();
        QTest::newRow("typed for an empty password") << QString() << u"x"_s;
    }

    void wrongPasswordLeavesOnlyTheMarker()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(stored));
        MessageLog log;
        QByteArray workFileAtWarning;
        // The work file is captured at the moment the warning appears, not only after it closes.
        log.onShown = [&](const MessageBox::Shown&) { workFileAtWarning = folder.workFileBytes(); };

        logIn(u"Иван"_s, typed);

        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // Marker "0" is already written by the time the warning shows.
        QCOMPARE(workFileAtWarning, TestFolder::marker(u"0"_s));
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"0"_s));
        verifyRefusedWithoutDataWindow();
        // The picked user and the typed text are both kept for a second try.
        QCOMPARE(userList()->currentText(), u"Иван"_s);
        QCOMPARE(passwordEdit()->text(), typed);
    }

    void secondTryAfterAWrongPasswordSucceeds()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"right"_s));
        MessageLog log;
        logIn(u"Иван"_s, u"wrong"_s);
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        typePassword(u"right"_s);
        QTest::mouseClick(enterButton(), Qt::LeftButton);
        // Only one message in total: the second try shows none.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(VaultWindow::isLoaded());
        QCOMPARE(folder.workVault(), sampleVault(u"right"_s));
    }

    void missingVaultFileOpensNothing()
    {
        TestFolder folder;
        folder.writeUserList({QString(), u"Иван"_s});
        // The work file is captured before the login, to show the failed login leaves it
        // unchanged.
        const QByteArray before = folder.workFileBytes();
        MessageLog log;

        logIn(u"Иван"_s, QString());

        // This failure shows no icon but has a title, unlike the wrong-password warning.
        QCOMPARE(log.prompts(), QStringList {u"Error Opening File"_s});
        QCOMPARE(log.last().icon, MessageBox::Icon::None);
        QVERIFY(!log.last().title.isEmpty());
        QCOMPARE(folder.workFileBytes(), before);
        verifyRefusedWithoutDataWindow();
    }

    // A failed decode must not fall back on what an earlier attempt decoded: that would open the
    // first user's vault under the second user's name.
    void earlierDecodeIsNeverReused()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"ivan"_s));
        // Мария is listed but has no vault file.
        folder.writeUserList({QString(), u"Иван"_s, u"Мария"_s});
        MessageLog log;

        logIn(u"Иван"_s, u"guess"_s);
        pick(u"Мария"_s);
        typePassword(u"ivan"_s);
        QTest::mouseClick(enterButton(), Qt::LeftButton);

        // The second attempt gets its own error and does not reuse Иван's decoded vault.
        QCOMPARE(log.prompts(), (QStringList {u"Грешна парола"_s, u"Error Opening File"_s}));
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"0"_s));
        verifyRefusedWithoutDataWindow();
    }

    void incompleteVaultIsRefused_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("typed");
        const auto encoded
            = [](const QByteArray& plain) { return VaultCodec::encodeFileContent(plain, Settings::DefaultOffset); };
        QTest::newRow("three fields") << encoded("\"pw\"\r\n\"site\"\r\n\"user\"\r\n"_ba) << u"pw"_s;
        QTest::newRow("sixty fields") << encoded(QByteArray("\"\"\r\n").repeated(60)) << QString();
        QTest::newRow("one empty line") << encoded(QByteArray()) << QString();
        QTest::newRow("empty file") << QByteArray() << QString();
    }

    void incompleteVaultIsRefused()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, typed);
        TestFolder folder;
        folder.writeUserList({QString(), u"Иван"_s});
        writeRawVault(folder, u"Иван"_s, file);
        MessageLog log;

        logIn(u"Иван"_s, typed);

        QCOMPARE(log.prompts(), QStringList {garbledVault(folder, u"Иван"_s)});
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // A refused vault creates no work file.
        QVERIFY(!QFile::exists(folder.folder().workFile()));
        verifyRefusedWithoutDataWindow();
    }

    void unwritableWorkFileStopsTheLogin()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        // A folder with the work file's name makes writing the vault there fail.
        QVERIFY(QDir(folder.path()).mkdir(u"Data1.dat"_s));
        MessageLog log;

        logIn(u"Иван"_s, u"pw"_s);

        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // The prompt names the user and the work file.
        QVERIFY2(log.last().prompt.startsWith(u"Трезорът на „Иван“ не е отворен: файлът Data1.dat"_s),
                 qPrintable(log.last().prompt));
        verifyRefusedWithoutDataWindow();
    }
};

QTEST_MAIN(TestLoginCheck)
#include "tst_logincheck.moc"
