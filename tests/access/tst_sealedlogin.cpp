#include "LoginDriver.h"
#include "TestFolder.h"

#include "app/AppContext.h"
#include "app/Appearance.h"
#include "editor/VaultWindow.h"
#include "storage/SealedVault.h"
#include "storage/Settings.h"
#include "storage/VaultSession.h"

#include <QApplication>
#include <QSemaphore>
#include <QTimer>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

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

// The login of a sealed vault: the key takes a moment to derive, and the window stays alive meanwhile.
class TestSealedLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void loginStaysDrawnAndHeldWhileTheKeyIsDerived()
    {
        TestFolder folder;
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
        QVERIFY(SealedVault::isSealed(folder.readFile(folder.folder().vaultFile(User))));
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

QTEST_MAIN(TestSealedLogin)
#include "tst_sealedlogin.moc"
