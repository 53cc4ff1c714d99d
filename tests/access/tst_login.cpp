#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "app/AppContext.h"
#include "editor/EntryEditor.h"
#include "editor/VaultWindow.h"
#include "storage/SealedVault.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QApplication>
#include <QDir>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace LoginDriver;

namespace {

// Whose vault, that its file is untouched, and the way back: a backup of the file, which is named.
QString garbledVault(const TestFolder& folder, const QString& user)
{
    return u"Трезорът на „%1“ е повреден или непълен и Ravlen не може да го отвори. Файлът му не е променян. Ако "
           u"имате резервно копие, върнете от него файла „%2“."_s.arg(
               user, QDir::toNativeSeparators(folder.folder().vaultFile(user)));
}

void writeRawVault(const TestFolder& folder, const QString& name, const QByteArray& content)
{
    QDir(folder.folder().usersFolder()).mkpath(name);
    QFile file(folder.folder().vaultFile(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void verifyRefusedWithoutDataWindow()
{
    QVERIFY(!VaultWindow::isLoaded());
    QVERIFY(LoginWindow::isLoaded());
    QVERIFY(LoginWindow::instance().isVisible());
}

const QString User = u"Иван"_s;
const QString Password = u"Главна-Парола"_s;

// Holds every key derivation at its start until the test lets it go, so the test sees the program while
// a derivation runs however fast the machine is.
class HeldDerivation
{
public:
    HeldDerivation()
    {
        SealedVault::setDerivationHook([this] {
            m_running = true;
            // A test that never lets go fails rather than hangs.
            m_release.tryAcquire(1, 120000);
            m_running = false;
        });
    }
    ~HeldDerivation() { SealedVault::setDerivationHook({}); }
    bool isRunning() const { return m_running; }
    void release() { m_release.release(); }

private:
    std::atomic<bool> m_running {false};
    QSemaphore m_release;
};

// Counts the paint events a window receives while a derivation is held.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* window, const HeldDerivation& held)
        : m_held(held)
    {
        window->installEventFilter(this);
    }
    int paintsWhileHeld = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_held.isRunning())
            ++paintsWhileHeld;
        return false;
    }

private:
    const HeldDerivation& m_held;
};

} // namespace

// The login: the password checked against the vault, what a login leaves in the work file and on screen,
// the vaults it refuses, and a sealed vault's login, which keeps the window drawn while the key is derived.
class TestLogin : public WindowSuite
{
    Q_OBJECT

private slots:
    void rightPasswordOpensTheVault_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("latin") << u"secret"_s << u"secret"_s;
        QTest::newRow("cyrillic with я") << u"Моята парола я"_s << u"Моята парола я"_s;
        QTest::newRow("empty master password") << QString() << QString();
        QTest::newRow("typed decomposed й") << u"й"_s << u"и\u0306"_s;
    }

    void rightPasswordOpensTheVault()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        TestFolder& folder = *m_folder;
        const Vault vault = sampleVault(stored);
        folder.addUser(u"Иван"_s, vault);
        MessageLog log;

        logIn(u"Иван"_s, typed);

        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(!LoginWindow::isLoaded());
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(VaultWindow::instance().isVisible());
        QCOMPARE(folder.workVault(), vault);
    }

    // The data window's load opens the entry editor for an empty first slot, and the login check
    // waits for it: the login window is still there and the data window not yet shown.
    void emptyFirstSlotOpensTheEditorBeforeTheDataWindow()
    {
        TestFolder& folder = *m_folder;
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[0].location.clear();
        folder.addUser(u"Иван"_s, vault);
        bool loginShown = false;
        bool dataWindowShown = true;
        bool seen = false;
        bool vaultInWorkFile = false;
        whenModal<EntryEditor>([&](EntryEditor* editor) {
            seen = true;
            loginShown = LoginWindow::isLoaded() && LoginWindow::instance().isVisible();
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
        QVERIFY(!LoginWindow::isLoaded());
        QVERIFY(VaultWindow::instance().isVisible());
    }

    void enterInThePasswordBoxLogsIn()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow::instance().show();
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
        QTest::newRow("letter case") << u"Secret"_s << u"secret"_s;
        QTest::newRow("cyrillic letter case") << u"парола"_s << u"Парола"_s;
        QTest::newRow("nothing typed") << u"secret"_s << QString();
        QTest::newRow("typed for an empty password") << QString() << u"x"_s;
    }

    void wrongPasswordLeavesOnlyTheMarker()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(stored));
        MessageLog log;
        QByteArray workFileAtWarning;
        log.onShown = [&](const MessageBox::Shown&) { workFileAtWarning = folder.workFileBytes(); };

        logIn(u"Иван"_s, typed);

        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(workFileAtWarning, TestFolder::marker(u"0"_s));
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"0"_s));
        verifyRefusedWithoutDataWindow();
        QCOMPARE(userList()->currentText(), u"Иван"_s);
        QCOMPARE(passwordEdit()->text(), typed);
    }

    void secondTryAfterAWrongPasswordSucceeds()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"right"_s));
        MessageLog log;
        logIn(u"Иван"_s, u"wrong"_s);
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        typePassword(u"right"_s);
        QTest::mouseClick(enterButton(), Qt::LeftButton);
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(VaultWindow::isLoaded());
        QCOMPARE(folder.workVault(), sampleVault(u"right"_s));
    }

    void missingVaultFileOpensNothing()
    {
        TestFolder& folder = *m_folder;
        folder.writeUserList({QString(), u"Иван"_s});
        const QByteArray before = folder.workFileBytes();
        MessageLog log;

        logIn(u"Иван"_s, QString());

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
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"ivan"_s));
        folder.writeUserList({QString(), u"Иван"_s, u"Мария"_s});
        MessageLog log;

        logIn(u"Иван"_s, u"guess"_s);
        pick(u"Мария"_s);
        typePassword(u"ivan"_s);
        QTest::mouseClick(enterButton(), Qt::LeftButton);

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
        TestFolder& folder = *m_folder;
        folder.writeUserList({QString(), u"Иван"_s});
        writeRawVault(folder, u"Иван"_s, file);
        MessageLog log;

        logIn(u"Иван"_s, typed);

        QCOMPARE(log.prompts(), QStringList {garbledVault(folder, u"Иван"_s)});
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QVERIFY(!QFile::exists(folder.folder().workFile()));
        verifyRefusedWithoutDataWindow();
    }

    void unwritableWorkFileStopsTheLogin()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        QVERIFY(QDir(folder.path()).mkdir(u"Data1.dat"_s));
        MessageLog log;

        logIn(u"Иван"_s, u"pw"_s);

        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QVERIFY2(log.last().prompt.startsWith(u"Трезорът на „Иван“ не е отворен: файлът Data1.dat"_s),
                 qPrintable(log.last().prompt));
        verifyRefusedWithoutDataWindow();
    }

    void loginLeavesTheVaultInTheWorkFileWithoutTheFilesLineEnd_data()
    {
        QTest::addColumn<QString>("master");
        QTest::newRow("master password") << u"тайна"_s;
        QTest::newRow("empty master password") << QString();
    }

    void loginLeavesTheVaultInTheWorkFileWithoutTheFilesLineEnd()
    {
        QFETCH(QString, master);
        const Vault vault = sampleVault(master);

        if (!open(vault))
            return;

        // Whatever the master password, the vault file's own line end stays out of the work file, so a
        // close with nothing changed gives the vault file back byte for byte.
        QCOMPARE(m_folder->workFileBytes(), vault.serialize());
        QCOMPARE(VaultWindowDriver::items().size(), Vault::SlotCount);
        QCOMPARE(VaultWindowDriver::items().first(), u"site1"_s);
        QCOMPARE(VaultWindowDriver::items().last(), u"site20"_s);
        QCOMPARE(VaultWindowDriver::slotCaption(), u"Данни: 1 / 20"_s);
        QCOMPARE(VaultWindowDriver::userName(), u"user1"_s);
        QCOMPARE(VaultWindowDriver::password(), u"pass1"_s);
    }

    void emptyFirstLocationOpensTheEditorBeforeTheWindowAppears_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("firstItem");
        QTest::addColumn<QString>("shownUserName");
        QTest::addColumn<QString>("shownPassword");
        // What the editor confirmed stays on screen; a cancelled editor leaves the stored slot shown.
        QTest::newRow("confirmed") << true << u"mail.example"_s << u"аз"_s << u"тайна"_s;
        QTest::newRow("cancelled") << false << QString() << u"user1"_s << u"pass1"_s;
    }

    void emptyFirstLocationOpensTheEditorBeforeTheWindowAppears()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, firstItem);
        QFETCH(QString, shownUserName);
        QFETCH(QString, shownPassword);
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[0].location.clear();

        EntryEditorDriver::EditorSeen seen;
        EntryEditorDriver::answerEditorWith(&seen, {u"mail.example"_s, u"аз"_s, u"тайна"_s}, confirm);
        if (!open(vault))
            return;

        QVERIFY(shownWindow<EntryEditor>() == nullptr);
        QVERIFY(!seen.vaultWindowVisible);
        QVERIFY(seen.caption.endsWith(u"Данни: 1 / 20"_s));
        QCOMPARE(seen.location, QString());
        QCOMPARE(seen.userName, QString());
        QCOMPARE(seen.password, QString());
        QCOMPARE(VaultWindowDriver::items().first(), firstItem);
        QCOMPARE(VaultWindowDriver::userName(), shownUserName);
        QCOMPARE(VaultWindowDriver::password(), shownPassword);
        QCOMPARE(m_folder->workVault(), vault);

        // "Запиши" stores all three.
        VaultWindowDriver::press(VaultWindowDriver::saveButton());
        Vault saved = vault;
        if (confirm)
            saved.slotList[0] = {firstItem, shownUserName, shownPassword};
        else
            saved.slotList[0] = {QString(), u"user1"_s, u"pass1"_s};
        QCOMPARE(m_folder->workVault(), saved);
    }

    void loginStaysDrawnAndHeldWhileTheKeyIsDerived()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(Password));
        Settings settings;
        settings.vaultFormat = Settings::VaultFormat::Sealed;
        {
            // A sealed vault file, as an earlier run with the sealed format left it.
            VaultSession earlier(folder.folder(), Settings::DefaultOffset, Settings::VaultFormat::Sealed);
            QCOMPARE(earlier.open(User, Password, nullptr, nullptr), VaultSession::Error::None);
            QCOMPARE(earlier.close(nullptr), VaultSession::Error::None);
            QVERIFY(earlier.wipe(nullptr));
        }
        QVERIFY(SealedVault::isSealed(readFile(folder.folder().vaultFile(User))));
        AppContext::set(folder.folder(), settings);

        LoginWindow& login = LoginWindow::instance();
        HeldDerivation held;
        PaintWatch paints(&login, held);
        int ticksWhileHeld = 0;
        bool waitCursorShown = false;
        bool loginShownWhileHeld = false;
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!held.isRunning())
                return;
            ++ticksWhileHeld;
            if (ticksWhileHeld == 1) {
                waitCursorShown
                    = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                // The user clicks "Влез" again and closes the window: neither may act in the middle.
                QTest::mouseClick(LoginDriver::enterButton(), Qt::LeftButton);
                login.close();
                loginShownWhileHeld = login.isVisible();
            }
            if (paints.paintsWhileHeld == 0) {
                login.update();
                return;
            }
            tick.stop();
            held.release();
        });
        tick.start();
        const int derivationsBefore = SealedVault::derivationCount();

        LoginDriver::logIn(User, Password);
        tick.stop();

        // The event loop ran while the key was derived: a timer fired and the window was painted.
        QVERIFY(ticksWhileHeld > 0);
        QVERIFY(paints.paintsWhileHeld > 0);
        QVERIFY(waitCursorShown);
        QVERIFY(loginShownWhileHeld);
        QCOMPARE(SealedVault::derivationCount(), derivationsBefore + 1);
        QVERIFY(!QApplication::overrideCursor());
        // The login's effects in their order: the work file holds the vault sealed, the data window is
        // open, and the login has gone.
        QVERIFY(SealedVault::isSealed(folder.workFileBytes()));
        QVERIFY(VaultWindow::loaded());
        QVERIFY(VaultWindow::loaded()->isVisible());
        QVERIFY(!login.isVisible());
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
