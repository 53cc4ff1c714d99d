/*
 * Drives the vault window's slot list, with the list closed, through a pick, the mouse wheel and
 * the keys, then checks which slot the caption, location, user name and password show. Each test
 * opens a sample vault of twenty slots, where slot n holds siten, usern and passn. Some tests
 * clear slot 2's location, so that reaching that slot would open the entry editor. EditorGuard is
 * created after the setup pick, so it catches only editors opened by the step under test. Its
 * captions, together with the work file's bytes, show whether anything else happened.
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace VaultWindowDriver;
using namespace EntryEditorDriver;

namespace {

// Turns away every entry editor that opens while it lives, noting the caption of each.
class EditorGuard
{
public:
    // Polls every 10 ms for the active modal widget. A modal editor runs its own event loop, which
    // still fires this timer, so the editor is caught and rejected while the call that opened it
    // is still waiting. The timer is a member, so the polling ends when the guard is destroyed.
    EditorGuard()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* editor = qobject_cast<EntryEditor*>(QApplication::activeModalWidget())) {
                m_captions.append(editor->windowTitle());
                editor->reject();
            }
        });
        m_timer.start();
    }

    const QStringList& captions() const { return m_captions; }

private:
    QTimer m_timer;
    // Window titles of the rejected editors, in the order they appeared; it stays empty when no
    // editor opened.
    QStringList m_captions;
};

} // namespace

// The data window's list of slots: picking a slot with the mouse, the wheel and the keys, and showing it.
class TestSlotPicking : public WindowSuite
{
    Q_OBJECT

private slots:
    void pickingASlotShowsIt_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("second") << 2;
        QTest::newRow("tenth") << 10;
        QTest::newRow("last") << 20;
    }
    void pickingASlotShowsIt()
    {
        QFETCH(int, number);
        if (!open(sampleVault(u"pw"_s)))
            return;
        const QString n = QString::number(number);

        // Rows are one-based slot numbers and the list index is zero-based. For 10, the index is
        // 9, the caption reads 10 / 20, and the fields show site10, user10 and pass10.
        pick(number);

        QCOMPARE(locationList()->currentIndex(), number - 1);
        QCOMPARE(slotCaption(), u"Данни: %1 / 20"_s.arg(n));
        QCOMPARE(locationList()->currentText(), u"site"_s + n);
        QCOMPARE(userName(), u"user"_s + n);
        QCOMPARE(password(), u"pass"_s + n);
        QVERIFY(!isShown<EntryEditor>());

        // Picking slot 1 afterwards checks that a second pick replaces what the first one showed.
        pick(1);
        QCOMPARE(slotCaption(), u"Данни: 1 / 20"_s);
        QCOMPARE(userName(), u"user1"_s);
    }

    // Slot 2 is empty, so a pick of it would open the entry editor.
    void theWheelOverTheClosedListPicksNothing_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("notches");
        QTest::newRow("down onto an empty slot") << 1 << -1;
        QTest::newRow("up onto an empty slot") << 3 << 1;
        QTest::newRow("down past several slots") << 1 << -5;
    }
    void theWheelOverTheClosedListPicksNothing()
    {
        QFETCH(int, selected);
        QFETCH(int, notches);
        Vault vault = sampleVault(u"pw"_s);
        // Index 1 is slot 2, the empty slot that every row aims at or passes.
        vault.slotList[1].location.clear();
        if (!open(vault))
            return;
        pick(selected);
        // Taken after the setup pick, so only the wheel's effect on the work file is compared.
        const QByteArray before = m_folder->workFileBytes();
        EditorGuard guard;

        // A negative notch count turns the wheel down, toward higher slots, as the row names show.
        // With the list closed, none of these turns may change the selection.
        turnWheel(locationList(), notches);

        const QString n = QString::number(selected);
        QCOMPARE(guard.captions(), QStringList());
        QCOMPARE(locationList()->currentIndex(), selected - 1);
        QCOMPARE(slotCaption(), u"Данни: %1 / 20"_s.arg(n));
        QCOMPARE(userName(), u"user"_s + n);
        QCOMPARE(m_folder->workFileBytes(), before);
    }

    // The keys walk the closed list as a pick does: the slot is shown, and an empty one opens the editor.
    void keysOnTheClosedListPick_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("editorOpens");
        QTest::newRow("down") << 3 << int(Qt::Key_Down) << 4 << false;
        QTest::newRow("up onto an empty slot") << 3 << int(Qt::Key_Up) << 2 << true;
        QTest::newRow("down onto an empty slot") << 1 << int(Qt::Key_Down) << 2 << true;
        QTest::newRow("end") << 1 << int(Qt::Key_End) << 20 << false;
    }
    void keysOnTheClosedListPick()
    {
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(int, shown);
        QFETCH(bool, editorOpens);
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[1].location.clear();
        if (!open(vault))
            return;
        pick(selected);
        // The focus can only be set, and the key delivered, once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&VaultWindow::instance()));
        locationList()->setFocus();
        QVERIFY(locationList()->hasFocus());
        EditorGuard guard;

        QTest::keyClick(locationList(), Qt::Key(key));

        const QString caption = u"Данни: %1 / 20"_s.arg(shown);
        // An editor opened for slot 2 is titled with the editor prefix followed by the same slot
        // caption. The guard rejects it, so slot 2's stored user name, user2, stays on screen.
        QCOMPARE(guard.captions(), editorOpens ? QStringList {u"Промяна да данни: "_s + caption} : QStringList());
        QCOMPARE(locationList()->currentIndex(), shown - 1);
        QCOMPARE(slotCaption(), caption);
        QCOMPARE(userName(), u"user%1"_s.arg(shown));
        // The keys change the selection without dropping down the list's popup.
        QVERIFY(!locationList()->view()->isVisible());
    }

    // A pick shows the slot anew only when it selects another one; picking the selected slot again keeps
    // what the entry editor left on screen.
    void selectedSlotIsShownOnlyWhenItChanges_data()
    {
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shownUserName");
        QTest::newRow("the selected slot again") << 1 << u"Данни: 1 / 20"_s << u"on screen"_s;
        QTest::newRow("another slot") << 2 << u"Данни: 2 / 20"_s << u"user2"_s;
    }
    void selectedSlotIsShownOnlyWhenItChanges()
    {
        QFETCH(int, picked);
        QFETCH(QString, caption);
        QFETCH(QString, shownUserName);
        if (!open(sampleVault(u"pw"_s)))
            return;
        // Only the screen changes: slot 1, which open selects, now shows the on-screen user name,
        // while the vault still holds user1.
        VaultWindow::instance().replaceSelectedEntry({u"site1"_s, u"on screen"_s, u"pass1"_s});

        // Picking slot 1 again keeps the on-screen values; picking slot 2 replaces them with its
        // stored user2.
        pick(picked);

        QCOMPARE(slotCaption(), caption);
        QCOMPARE(userName(), shownUserName);
    }
};

QTEST_MAIN(TestSlotPicking)
#include "tst_slotpicking.moc"
