/*
 * Exercises the loaded vault window: what login leaves in the work file and on screen, the entry
 * editor raised by an empty first slot, copying, the browser, the menu items, the About box and
 * the three ways of closing. Tests open a twenty-slot sample vault, then compare the work file and
 * the vault file, decoded from disk, against Vault values. Any change made only on screen must
 * therefore stay out of both files until it is saved. Closing goes through VaultClosing, which the
 * last test follows until the work file holds TestFolder's marker for "1".
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "app/Appearance.h"
#include "app/Browser.h"
#include "storage/WorkFile.h"

#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace VaultWindowDriver;
using namespace EntryEditorDriver;

// The data window at work: its load, copying, the browser, the menu items, the About box and closing.
class TestVaultWindowActions : public WindowSuite
{
    Q_OBJECT

private slots:
    void loginLeavesTheVaultInTheWorkFileWithoutTheFilesLineEnd_data()
    {
        QTest::addColumn<QString>("master");
        QTest::newRow("master password") << u"тайна"_s;
        // An empty master password must give the same work file as a non-empty one.
        QTest::newRow("empty master password") << QString();
    }
    void loginLeavesTheVaultInTheWorkFileWithoutTheFilesLineEnd()
    {
        QFETCH(QString, master);
        const Vault vault = sampleVault(master);

        // The result of open is not checked here; the comparisons below fail if the vault did not
        // load.
        open(vault);

        // Whatever the master password, the vault file's own line end stays out of the work file, so a
        // close with nothing changed gives the vault file back byte for byte.
        QCOMPARE(m_folder->workFileBytes(), vault.serialize());
        // The list holds one item per slot, from site1 to site20, and slot 1 is selected and
        // shown.
        QCOMPARE(items().size(), Vault::SlotCount);
        QCOMPARE(items().first(), u"site1"_s);
        QCOMPARE(items().last(), u"site20"_s);
        QCOMPARE(slotCaption(), u"Данни: 1 / 20"_s);
        QCOMPARE(userName(), u"user1"_s);
        QCOMPARE(password(), u"pass1"_s);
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
        // Slot 1 loses its location but keeps user1 and pass1.
        vault.slotList[0].location.clear();

        EditorSeen seen;
        // Registered before open, because the editor appears during the load, before the vault
        // window is shown. seen records what the editor held and whether the vault window was
        // visible at that time.
        answerEditorWith(&seen, {u"mail.example"_s, u"аз"_s, u"тайна"_s}, confirm);
        open(vault);

        // The editor is already closed by the time open returns.
        QVERIFY(shownWindow<EntryEditor>() == nullptr);
        QVERIFY(!seen.vaultWindowVisible);
        QVERIFY(seen.caption.endsWith(u"Данни: 1 / 20"_s));
        // The editor starts with all three fields empty, even though slot 1 still stores user1 and
        // pass1.
        QCOMPARE(seen.location, QString());
        QCOMPARE(seen.userName, QString());
        QCOMPARE(seen.password, QString());
        // Confirming puts the answered values on screen; cancelling keeps the empty location and
        // the stored user name and password.
        QCOMPARE(items().first(), firstItem);
        QCOMPARE(userName(), shownUserName);
        QCOMPARE(password(), shownPassword);
        // The work file stays as loaded until the save button is pressed.
        QCOMPARE(m_folder->workVault(), vault);

        // "Запиши" stores all three.
        press(saveButton());
        // In the cancelled row, slot 1 is saved as stored, its location still empty.
        Vault saved = vault;
        if (confirm)
            saved.slotList[0] = {firstItem, shownUserName, shownPassword};
        else
            saved.slotList[0] = {QString(), u"user1"_s, u"pass1"_s};
        QCOMPARE(m_folder->workVault(), saved);
    }

    void copyPutsTheClearTextMarkedSecret_data()
    {
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user name") << false << u"user4"_s;
        QTest::newRow("password") << true << u"pass4"_s;
    }
    void copyPutsTheClearTextMarkedSecret()
    {
        QFETCH(bool, password);
        QFETCH(QString, expected);
        open(sampleVault(u"pw"_s));
        pick(4);
        // The clipboard starts with other text, so the checks show the copy replaced it, while the
        // password edit stays masked.
        QGuiApplication::clipboard()->setText(u"earlier"_s);

        press(password ? copyPasswordButton() : copyUserNameButton());

        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), expected);
        QCOMPARE(mime->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
        QCOMPARE(passwordEdit()->displayText(), u"*****"_s);
    }

    void goOpensABrowserWindowForEachPress()
    {
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[1].location = u"example.com"_s;
        open(vault);
        pick(2);
        QList<QUrl> opened;
        // Records each URL in place of a browser. Three presses must give three opens of
        // example.com and no message box.
        Browser::setOpener([&](const QUrl& url, QString*) {
            opened.append(url);
            return true;
        });
        MessageLog log;

        for (int i = 0; i < 3; ++i)
            press(openLocationButton());

        QCOMPARE(opened.size(), 3);
        for (const QUrl& url : opened)
            QCOMPARE(url.host(), u"example.com"_s);
        QVERIFY(log.isEmpty());
    }

    void goReportsAFailureAndChangesNothing_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("browserFails");
        QTest::newRow("browser fails") << u"https://example.com"_s << true;
        QTest::newRow("not a web address") << u"file:///etc/passwd"_s << false;
        QTest::newRow("empty location") << QString() << false;
    }
    void goReportsAFailureAndChangesNothing()
    {
        QFETCH(QString, location);
        QFETCH(bool, browserFails);
        Vault vault = sampleVault(u"pw"_s);
        // Picking an empty location would open the editor: an empty one is made on screen after the pick.
        vault.slotList[5].location = location.isEmpty() ? u"x"_s : location;
        open(vault);
        pick(6);
        if (location.isEmpty())
            VaultWindow::instance().replaceSelectedEntry({QString(), userName(), password()});
        int opens = 0;
        // The opener sets an error and fails only in the first row. The other rows never reach it,
        // so opens stays 0 and only a non-empty title is required.
        Browser::setOpener([&](const QUrl&, QString* error) {
            ++opens;
            *error = u"Няма браузър."_s;
            return !browserFails;
        });
        MessageLog log;

        press(openLocationButton());

        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, u"Error displaying file"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::None);
        QVERIFY(!log.last().title.isEmpty());
        if (browserFails)
            QCOMPARE(log.last().title, u"Няма браузър."_s);
        QCOMPARE(opens, browserFails ? 1 : 0);
        QCOMPARE(slotCaption(), u"Данни: 6 / 20"_s);
        QCOMPARE(userName(), u"user6"_s);
        QVERIFY(VaultWindow::instance().isVisible());
    }

    void menuItemsOpenTheirWindows_data()
    {
        QTest::addColumn<bool>("passwordChange");
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("edit") << false << u"EntryEditor"_s;
        QTest::newRow("password change") << true << u"MasterPasswordDialog"_s;
    }
    void menuItemsOpenTheirWindows()
    {
        QFETCH(bool, passwordChange);
        QFETCH(QString, windowClass);
        open(sampleVault(u"pw"_s));
        QString seen;
        // Rejects whichever dialog opens first and keeps its class name.
        whenModal<QDialog>([&](QDialog* dialog) {
            seen = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        choose(passwordChange ? changePasswordAction() : editAction());
        QCOMPARE(seen, windowClass);
    }

    void aboutShowsTheCredit()
    {
        open(sampleVault(u"pw"_s));
        MessageLog log;
        // The About item shows exactly one information box, titled Инфо, that includes the credit.
        choose(aboutAction());
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().title, u"Инфо"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Information);
        QVERIFY(log.last().prompt.contains(u"Ravlen"_s));
    }

    void everyWayOfClosingPutsTheVaultBack_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << u"button"_s;
        QTest::newRow("menu") << u"menu"_s;
        QTest::newRow("close box") << u"close"_s;
    }
    void everyWayOfClosingPutsTheVaultBack()
    {
        QFETCH(QString, way);
        // An older vault is placed in the vault file, so the check below shows that the close
        // wrote the opened vault back.
        m_folder->addUser(VaultUser, sampleVault(u"old"_s));
        open(sampleVault(u"pw"_s));
        // Puts the password on the clipboard, which every way of closing must empty.
        press(copyPasswordButton());
        // Shown but never saved: the vault is made from the work file.
        VaultWindow::instance().replaceSelectedEntry({locationList()->currentText(), u"не е записано"_s, password()});

        // Calling close() on the window stands for the close box.
        if (way == u"close"_s)
            VaultWindow::instance().close();
        else if (way == u"menu"_s)
            choose(closeAction());
        else
            press(closeButton());

        // Right after closing, the window is unloaded, and the vault file holds the opened sample
        // vault without the on-screen user name. A closing is still under way, and the login
        // window is not loaded.
        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(m_folder->decodeVaultFile(VaultUser), sampleVault(u"pw"_s));
        QVERIFY(VaultClosing::current());
        QVERIFY(!LoginWindow::isLoaded());
        // The closing finishes later: within five seconds the work file must turn into the marker,
        // and VaultClosing::current must then be empty.
        QTRY_COMPARE_WITH_TIMEOUT(m_folder->workFileBytes(), TestFolder::marker(u"1"_s), 5000);
        QVERIFY(!VaultClosing::current());
    }
};

QTEST_MAIN(TestVaultWindowActions)
#include "tst_vaultwindow_actions.moc"
