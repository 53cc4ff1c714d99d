/*
 * Tests the Vij dialog that stands between the data window's password box and a message showing
 * that password. Each test writes a sample vault as the work vault and shows DataPass. It then
 * double-clicks DataPass's 'Text3' box or calls Vij::showModal, with a whenModal handler that
 * types into 'Text1' and presses 'Command1' or a key. MessageLog collects message boxes, so the
 * right master password yields exactly one information message, any other ending yields none, and
 * the dialog is unloaded either way.
 */
#include "../access/LoginDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"

#include "app/Appearance.h"
#include "editor/DataPass.h"
#include "editor/Vij.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Both helpers look up the dialog's controls by object name and return null if no child has that
// name.
QLineEdit* passwordBox(QWidget* vij)
{
    return vij->findChild<QLineEdit*>(u"Text1"_s);
}
QPushButton* okButton(QWidget* vij)
{
    return vij->findChild<QPushButton*>(u"Command1"_s);
}

// Opens the data window on the vault, as the login leaves it.
void openVault(TestFolder& folder, const VaultText& vault)
{
    folder.writeWorkVault(vault);
    DataPass::get().show();
    QVERIFY(QTest::qWaitForWindowExposed(&DataPass::get()));
}

// Double-clicks the data window's password box and answers the reveal with the typed text.
void revealWith(const QString& typed)
{
    // The handler is set before the double-click because the dialog opens modally inside it, and
    // the click returns only after the handler has pressed Ok.
    whenModal<Vij>([typed](Vij* vij) {
        LoginDriver::typeText(passwordBox(vij), typed);
        QTest::mouseClick(okButton(vij), Qt::LeftButton);
    });
    QTest::mouseDClick(DataPass::get().findChild<QLineEdit*>(u"Text3"_s), Qt::LeftButton);
}

} // namespace

class TestVij : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void design()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        whenModal<Vij>([](Vij* vij) {
            // A failing check returns early; the window must close all the same.
            const auto closer = qScopeGuard([vij] { vij->reject(); });
            QCOMPARE(vij->windowTitle(), u"Въведи текуща парола на Ravlen"_s);
            QCOMPARE(vij->size(), QSize(208, 62));
            QCOMPARE(vij->minimumSize(), vij->maximumSize());
            QCOMPARE(vij->windowType(), Qt::Tool);
            QVERIFY(!(vij->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
            QVERIFY(QTest::qWaitForWindowActive(vij));
            // The focus must be in the password box as soon as the dialog is active, so typing
            // needs no click first.
            QCOMPARE(QApplication::focusWidget(), passwordBox(vij));
            QCOMPARE(passwordBox(vij)->echoMode(), QLineEdit::Password);
            // A default Ok button lets Return in the password box press it, which enterPressesOk
            // relies on.
            QVERIFY(okButton(vij)->isDefault());
            QCOMPARE(okButton(vij)->text(), u"Ok"_s);
        });
        Vij::showModal();
        QVERIFY(!Vij::isLoaded());
    }

    void reveal_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("revealed");
        // The check is exact: a different letter case, a trailing space, or an empty box against a
        // set master all fail, while an empty box matches an empty master.
        QTest::newRow("right") << u"Парола1"_s << u"Парола1"_s << true;
        QTest::newRow("wrong") << u"Парола1"_s << u"парола1"_s << false;
        QTest::newRow("empty box, master set") << u"Парола1"_s << QString() << false;
        QTest::newRow("empty master, empty box") << QString() << QString() << true;
        QTest::newRow("empty master, typed") << QString() << u"x"_s << false;
        QTest::newRow("right with trailing space") << u"pw"_s << u"pw "_s << false;
        // Typed as и followed by the combining breve U+0306, yet expected to reveal, so the
        // comparison must treat this decomposed form as equal to the precomposed й.
        QTest::newRow("й typed as и and a breve") << u"йод"_s << u"\u0438\u0306од"_s << true;
    }

    void reveal()
    {
        QFETCH(QString, master);
        QFETCH(QString, typed);
        QFETCH(bool, revealed);
        TestFolder folder;
        openVault(folder, sampleVault(master));
        MessageLog log;

        revealWith(typed);

        QVERIFY(!Vij::isLoaded());
        if (revealed) {
            QCOMPARE(log.shown().size(), 1);
            // The prompt is the password the data window shows after opening;
            // revealsWhatTheDataWindowShows checks that the text comes from the window rather than
            // the file.
            QCOMPARE(log.last().prompt, u"pass1"_s);
            QCOMPARE(log.last().title, u"Ravlen"_s);
            QCOMPARE(log.last().icon, MessageBox::Icon::Information);
        } else {
            QVERIFY(log.isEmpty());
        }
    }

    void revealsWhatTheDataWindowShows()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        // As the entry editor leaves it: shown, not yet saved.
        DataPass::get().setShownPassword(u"нова, незаписана"_s);
        MessageLog log;
        revealWith(u"pw"_s);
        QCOMPARE(log.prompts(), QStringList {u"нова, незаписана"_s});
    }

    void emptyPasswordRevealsEmptyPrompt()
    {
        TestFolder folder;
        VaultText vault = sampleVault(u"pw"_s);
        vault.slotList[0].password.clear();
        openVault(folder, vault);
        MessageLog log;
        revealWith(u"pw"_s);
        // Even an empty password yields one information message, with an empty prompt, rather than
        // no message.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, QString());
        QCOMPARE(log.last().icon, MessageBox::Icon::Information);
    }

    void enterPressesOk()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        MessageLog log;
        whenModal<Vij>([](Vij* vij) {
            LoginDriver::typeText(passwordBox(vij), u"pw"_s);
            QTest::keyClick(passwordBox(vij), Qt::Key_Return);
        });
        Vij::showModal();
        QCOMPARE(log.prompts(), QStringList {u"pass1"_s});
        QVERIFY(!Vij::isLoaded());
    }

    void closingRevealsNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Esc") << true;
    }

    void closingRevealsNothing()
    {
        QFETCH(bool, escape);
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        MessageLog log;
        whenModal<Vij>([escape](Vij* vij) {
            LoginDriver::typeText(passwordBox(vij), u"pw"_s);
            // The close box and Esc both count as a cancel: no message appears and the data window
            // stays loaded.
            if (escape)
                QTest::keyClick(passwordBox(vij), Qt::Key_Escape);
            else
                vij->close();
        });
        Vij::showModal();
        QVERIFY(log.isEmpty());
        QVERIFY(!Vij::isLoaded());
        QVERIFY(DataPass::isLoaded());
    }

    void screenshot()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        Vij& vij = Vij::get();
        // Shown without a modal loop so the test keeps control to type and grab; unload closes the
        // dialog at the end.
        vij.show();
        LoginDriver::typeText(passwordBox(&vij), u"pw"_s);
        QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
        QVERIFY(vij.grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/Vij.png"_s));
        vij.unload();
    }
};

QTEST_MAIN(TestVij)
#include "tst_vij.moc"
