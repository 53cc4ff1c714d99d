/*
 * Takes a picture of each window of the program with something typed into it and saves it as a PNG
 * in the screenshot folder, checking that no caption is clipped and, for some windows, that the
 * contents have a set size. screenshot_data gives one row per window, with a Fill callback that
 * types into it. screenshot builds a sample vault and hands the row's name and Fill to
 * EveryWindow::withWindow. Inside the callback it only records what it needs; the checks run after
 * withWindow has returned.
 */
#include "EntryEditorDriver.h"
#include "EveryWindow.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "MasterPasswordDialogDriver.h"
#include "NewUserDialogDriver.h"
#include "PasswordRevealDriver.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "editor/EntryEditor.h"
#include "editor/VaultWindow.h"

#include <QDir>
#include <QMainWindow>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// What the user has typed into a window when its picture is taken, and any check of what it shows then.
using Fill = std::function<void(QWidget*)>;

} // namespace

// QTest::addColumn<Fill> and QFETCH can only carry a type that Qt's meta-type system knows, so the
// std::function alias must be declared here.
Q_DECLARE_METATYPE(Fill)

// A picture of every window as the user meets it, with something typed in, for the user guide; every
// caption in it fits.
class TestScreenshots : public WindowSuite
{
    Q_OBJECT

private slots:
    void screenshot_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<Fill>("fill");
        QTest::addColumn<QSize>("size"); // of the window's contents; none when its own suite checks it

        QTest::newRow("LoginWindow") << u"LoginWindow"_s << Fill([](QWidget*) {
            LoginDriver::pick(1);
            LoginDriver::typePassword(u"парола"_s);
        }) << QSize();
        QTest::newRow("NewUserDialog") << u"NewUserDialog"_s << Fill([](QWidget* window) {
            typeText(NewUserDialogDriver::nameEdit(window), u"Иван Петров"_s);
        }) << QSize();
        QTest::newRow("VaultWindow") << u"VaultWindow"_s << Fill([](QWidget* window) {
            // The widest caption the slot label takes fits too.
            VaultWindowDriver::pick(20);
            QCOMPARE(VaultWindowDriver::slotCaption(), u"Данни: 20 / 20"_s);
            QCOMPARE(clippedCaptions(window).join(u","_s), QString());
            // The picture is taken after the fill returns, so the window goes back to slot 1
            // rather than being shown at slot 20.
            VaultWindowDriver::pick(1);
        }) << QSize(332, 239);
        QTest::newRow("EntryEditor") << u"EntryEditor"_s << Fill([](QWidget* window) {
            typeText(EntryEditorDriver::repeatEdit(qobject_cast<EntryEditor*>(window)), u"тайна"_s);
        }) << QSize(389, 225);
        QTest::newRow("MasterPasswordDialog") << u"MasterPasswordDialog"_s << Fill([](QWidget* window) {
            MasterPasswordDialogDriver::type(window, EveryWindow::Master, u"нова"_s, u"нова"_s);
        }) << QSize();
        QTest::newRow("PasswordReveal") << u"PasswordReveal"_s << Fill([](QWidget* window) {
            typeText(PasswordRevealDriver::masterPasswordEdit(window), EveryWindow::Master);
        }) << QSize();
    }

    void screenshot()
    {
        QFETCH(QString, window);
        QFETCH(Fill, fill);
        QFETCH(QSize, size);
        Vault vault = sampleVault(EveryWindow::Master);
        // The first slot gets a readable entry so that pictures showing it have realistic data in
        // them.
        vault.slotList[0] = {u"https://mail.example.com"_s, u"ivan.petrov"_s, u"тайна"_s};
        bool saved = false;
        QStringList clipped;
        QSize seen;
        // withWindow's result is checked only after the test-failure check below.
        const bool shown = EveryWindow::withWindow(
            *m_folder,
            window,
            [&](QWidget* shown) {
                fill(shown);
                clipped = clippedCaptions(shown);
                const auto* main = qobject_cast<QMainWindow*>(shown);
                // For a main window, the size taken is that of its central widget, so any menus or
                // status bar around it don't count; for VaultWindow this must come out as 332 by
                // 239.
                seen = main ? main->centralWidget()->size() : shown->size();
                // The folder is made first, and && skips the save if that fails, so saved stays
                // false.
                saved = QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR))
                    && shown->grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/"_s + window + u".png"_s);
            },
            vault);
        // A failing QCOMPARE inside fill only returns from the lambda, so the test stops here
        // rather than stacking more failures on top of it.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(shown);
        QVERIFY(saved);
        // Joining the list gives an empty string when nothing is clipped, and on failure the
        // message names every clipped caption.
        QCOMPARE(clipped.join(u","_s), QString());
        if (size.isValid())
            QCOMPARE(seen, size);
    }
};

QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
