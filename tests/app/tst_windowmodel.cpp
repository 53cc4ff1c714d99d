/*
 * Tests the SingleWindow<T> mixin and WindowRegistry. instance() creates and loads one window per
 * class without showing it. load() registers a window that was made with new, and later instance()
 * calls return that one. unload() asks onUnload(), which may refuse, and otherwise drops the
 * object, so the next instance() builds a fresh one. The last unload emits lastWindowUnloaded, and
 * showModal() returns only once the dialog is unloaded. init() resets the counters and cleanup()
 * discards every window, so no test sees another's state.
 */
#include "app/SingleWindow.h"
#include "app/WindowRegistry.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// A window that counts what happens to it.
class ProbeWindow : public QWidget, public SingleWindow<ProbeWindow>
{
public:
    // The counters are static, so they count across every ProbeWindow object that is created, and
    // init() zeroes them.
    static inline int loads = 0;
    static inline int unloads = 0;
    // When this is true, onUnload() returns false and the unload is refused.
    bool refuseUnload = false;
    // The value set on construction; seeing it again after a change shows that a new object was
    // made.
    QString value = u"design"_s;

private:
    // The base class calls the private onLoad() and onUnload() hooks, so it needs friend access.
    friend class SingleWindow<ProbeWindow>;
    void onLoad() { ++loads; }
    bool onUnload()
    {
        ++unloads;
        return !refuseUnload;
    }
};

class ProbeDialog : public QDialog, public SingleWindow<ProbeDialog>
{
public:
    // Escape and the close button go through reject(), so closing the dialog unloads it and
    // removes it from the registry.
    void reject() override { unload(); }

private:
    friend class SingleWindow<ProbeDialog>;
    void onLoad() { }
};

} // namespace

class TestWindowModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ProbeWindow::loads = 0;
        ProbeWindow::unloads = 0;
    }
    // Without discardAll(), a window whose unload was refused, as in unloadHandlerCanRefuse, would
    // still be registered when the next test starts.
    void cleanup() { WindowRegistry::instance().discardAll(); }

    void referringLoadsOnceWithoutShowing()
    {
        QVERIFY(!ProbeWindow::isLoaded());
        ProbeWindow& first = ProbeWindow::instance();
        ProbeWindow& again = ProbeWindow::instance();
        QCOMPARE(&first, &again);
        // A second instance() call returns the same object and does not load it again.
        QCOMPARE(ProbeWindow::loads, 1);
        QVERIFY(!first.isVisible());
        QCOMPARE(WindowRegistry::instance().count(), 1);
    }

    // The login opens the data window this way: created, then loaded; the class then finds that one.
    void openerLoadsTheWindowItCreated()
    {
        auto* window = new ProbeWindow;
        QVERIFY(!ProbeWindow::isLoaded());
        window->load();
        QCOMPARE(ProbeWindow::loaded(), window);
        QCOMPARE(&ProbeWindow::instance(), window);
        QCOMPARE(ProbeWindow::loads, 1);
        QVERIFY(!window->isVisible());
        QCOMPARE(WindowRegistry::instance().count(), 1);
        QVERIFY(window->unload());
        QVERIFY(!ProbeWindow::isLoaded());
        QCOMPARE(WindowRegistry::instance().count(), 0);
    }

    void unloadDiscardsStateAndNextReferenceStartsAfresh()
    {
        ProbeWindow::instance().value = u"changed"_s;
        QVERIFY(ProbeWindow::instance().unload());
        QVERIFY(!ProbeWindow::isLoaded());
        QCOMPARE(ProbeWindow::unloads, 1);
        // Referring to the window again after the unload builds a new object: its value is back to
        // the one set on construction, and loads reaches 2.
        QCOMPARE(ProbeWindow::instance().value, u"design"_s);
        QCOMPARE(ProbeWindow::loads, 2);
    }

    void unloadHandlerCanRefuse()
    {
        ProbeWindow& window = ProbeWindow::instance();
        window.refuseUnload = true;
        // The refused unload leaves the same object loaded and registered.
        QVERIFY(!window.unload());
        QVERIFY(ProbeWindow::isLoaded());
        QCOMPARE(&ProbeWindow::instance(), &window);
    }

    void lastUnloadEndsTheProgram()
    {
        QSignalSpy ended(&WindowRegistry::instance(), &WindowRegistry::lastWindowUnloaded);
        ProbeWindow::instance();
        ProbeDialog::instance();
        QVERIFY(ProbeWindow::instance().unload());
        // The registry signals only when no loaded window is left, so one of two unloads is not
        // enough.
        QCOMPARE(ended.count(), 0);
        QVERIFY(ProbeDialog::instance().unload());
        QCOMPARE(ended.count(), 1);
    }

    void windowsOpenCentredOnTheScreen()
    {
        ProbeWindow& window = ProbeWindow::instance();
        // A fixed size keeps layout changes from moving the centre while the window is shown.
        window.setFixedSize(258, 196);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = window.screen()->availableGeometry();
        // The whole window, title bar and border included, as the system centres it.
        QVERIFY(qAbs(window.frameGeometry().center().x() - area.center().x()) <= 1);
#ifdef Q_OS_WIN
        // Under Wine the X window manager draws the title bar, taller than the one Wine reports, and moves
        // the window down by the difference.
        if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
            QSKIP("under Wine the window manager's title bar moves the window down; the horizontal centre is checked");
#endif
        QVERIFY(qAbs(window.frameGeometry().center().y() - area.center().y()) <= 1);
    }

    void modalShowWaitsUntilUnloaded()
    {
        QStringList order;
        // The timer is queued before showModal() blocks, so it runs inside the dialog's modal
        // loop.
        QTimer::singleShot(0, this, [&] {
            order << u"inside"_s;
            QVERIFY(ProbeDialog::isLoaded());
            QVERIFY(ProbeDialog::instance().isVisible());
            ProbeDialog::instance().reject();
        });
        ProbeDialog::showModal();
        // "after" can only follow "inside" if showModal() returned after reject() unloaded the
        // dialog.
        order << u"after"_s;
        QCOMPARE(order, (QStringList {u"inside"_s, u"after"_s}));
        QVERIFY(!ProbeDialog::isLoaded());
    }
};

QTEST_MAIN(TestWindowModel)
#include "tst_windowmodel.moc"
