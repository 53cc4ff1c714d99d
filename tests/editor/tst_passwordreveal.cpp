/*
 * Tests the password reveal dialog, which asks for the master password before the data window's
 * password is shown in an information box. Each test opens a sample vault in the suite's folder
 * and returns without further checks if openVault reports failure. It then registers a whenModal
 * handler that acts on the dialog once it is modal, and opens the dialog with openReveal or
 * revealWith. Whether the password was revealed is read afterwards from the MessageLog.
 */
#include "GuiTest.h"
#include "PasswordRevealDriver.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "WindowSuite.h"

#include "editor/PasswordReveal.h"
#include "editor/VaultWindow.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace PasswordRevealDriver;

// The password reveal: opened by a double click on the data window's password, it shows the password
// only to the one who types the master password.
class TestPasswordReveal : public WindowSuite
{
    Q_OBJECT

private slots:

    // The handler is registered before openReveal because the dialog is shown modally; all checks
    // run from inside the handler.
    void design()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        // The handler closes the dialog through the scope guard, so openReveal can return even
        // when a check fails.
        whenModal<PasswordReveal>([](PasswordReveal* reveal) {
            // A failing check returns early; the window must close all the same.
            const auto closer = qScopeGuard([reveal] { reveal->reject(); });
            QCOMPARE(reveal->windowTitle(), u"Въведи текуща парола на Ravlen"_s);
            QCOMPARE(reveal->size(), QSize(208, 62));
            // A minimum size equal to the maximum size means the dialog cannot be resized.
            QCOMPARE(reveal->minimumSize(), reveal->maximumSize());
            QCOMPARE(reveal->windowType(), Qt::Tool);
            QVERIFY(!(reveal->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            // Waits for activation before checking focus, because focus is given only within the
            // active window.
            QVERIFY(QTest::qWaitForWindowActive(reveal));
            QCOMPARE(QApplication::focusWidget(), masterPasswordEdit(reveal));
            QCOMPARE(masterPasswordEdit(reveal)->echoMode(), QLineEdit::Password);
            QVERIFY(okButton(reveal)->isDefault());
            QCOMPARE(okButton(reveal)->text(), u"Ok"_s);
        });
        openReveal();
        // By the time openReveal returns, the scope guard's reject has closed the dialog.
        QVERIFY(!isShown<PasswordReveal>());
    }

    // master is the vault's master password, typed is what goes into the box, and revealed says
    // whether the password is shown. Matching respects case and trailing spaces, and an empty
    // master is matched only by an empty box. The last row expects a decomposed и plus combining
    // breve (U+0438 U+0306) to match the precomposed й.
    void reveal_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("revealed");
        QTest::newRow("right") << u"Парола1"_s << u"Парола1"_s << true;
        QTest::newRow("wrong") << u"Парола1"_s << u"парола1"_s << false;
        QTest::newRow("empty box, master set") << u"Парола1"_s << QString() << false;
        QTest::newRow("empty master, empty box") << QString() << QString() << true;
        QTest::newRow("empty master, typed") << QString() << u"x"_s << false;
        QTest::newRow("right with trailing space") << u"pw"_s << u"pw "_s << false;
        QTest::newRow("й typed as и and a breve") << u"йод"_s << u"\u0438\u0306од"_s << true;
    }

    // On a match, the information box must show "pass1", the password of the slot the sample vault
    // shows.
    void reveal()
    {
        QFETCH(QString, master);
        QFETCH(QString, typed);
        QFETCH(bool, revealed);
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(master)))
            return;
        MessageLog log;

        revealWith(typed);

        // The dialog closes whether or not the password matched.
        QVERIFY(!isShown<PasswordReveal>());
        if (revealed) {
            QCOMPARE(log.shown().size(), 1);
            QCOMPARE(log.last().prompt, u"pass1"_s);
            QCOMPARE(log.last().title, u"Ravlen"_s);
            QCOMPARE(log.last().icon, MessageBox::Icon::Information);
        } else {
            QVERIFY(log.isEmpty());
        }
    }

    // The replacement changes the selected entry in memory only. The reveal must show that text,
    // not the stored password.
    void revealsWhatTheDataWindowShows()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        // As the entry editor leaves it: shown, not yet saved.
        VaultWindow::instance().replaceSelectedEntry(
            {VaultWindowDriver::locationList()->currentText(), VaultWindowDriver::userName(), u"нова, незаписана"_s});
        MessageLog log;
        revealWith(u"pw"_s);
        QCOMPARE(log.prompts(), QStringList {u"нова, незаписана"_s});
    }

    // Clearing the first slot's password checks that an empty password still produces an
    // information box, with an empty prompt, rather than no box at all.
    void emptyPasswordRevealsEmptyPrompt()
    {
        TestFolder& folder = *m_folder;
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[0].password.clear();
        if (!openVault(folder, vault))
            return;
        MessageLog log;
        revealWith(u"pw"_s);
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, QString());
        QCOMPARE(log.last().icon, MessageBox::Icon::Information);
    }

    // Return in the master box triggers the default OK button, so the right password reveals as it
    // does with a click.
    void enterPressesOk()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        MessageLog log;
        whenModal<PasswordReveal>([](PasswordReveal* reveal) {
            typeText(masterPasswordEdit(reveal), u"pw"_s);
            QTest::keyClick(masterPasswordEdit(reveal), Qt::Key_Return);
        });
        openReveal();
        QCOMPARE(log.prompts(), QStringList {u"pass1"_s});
        QVERIFY(!isShown<PasswordReveal>());
    }

    // Both ways of closing without OK. The right password is typed first, so only the way of
    // closing decides the outcome.
    void closingRevealsNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Esc") << true;
    }

    void closingRevealsNothing()
    {
        QFETCH(bool, escape);
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        MessageLog log;
        whenModal<PasswordReveal>([escape](PasswordReveal* reveal) {
            typeText(masterPasswordEdit(reveal), u"pw"_s);
            if (escape)
                QTest::keyClick(masterPasswordEdit(reveal), Qt::Key_Escape);
            else
                reveal->close();
        });
        openReveal();
        QVERIFY(log.isEmpty());
        QVERIFY(!isShown<PasswordReveal>());
        // Dismissing the reveal leaves the data window loaded.
        QVERIFY(VaultWindow::isLoaded());
    }

    // Reaches the dialog through a real double click on the password box. Any QDialog is caught
    // and its class name recorded, so the test shows which dialog the click opened.
    void doubleClickOnThePasswordOpensTheReveal()
    {
        if (!open(sampleVault(u"pw"_s)))
            return;
        QString seen;
        whenModal<QDialog>([&](QDialog* dialog) {
            // className() reports the most derived class that has Q_OBJECT, which is how the
            // dialog is told apart here.
            seen = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        QTest::mouseDClick(VaultWindowDriver::passwordEdit(), Qt::LeftButton);
        QCOMPARE(seen, u"PasswordReveal"_s);
    }
};

QTEST_MAIN(TestPasswordReveal)
#include "tst_passwordreveal.moc"
