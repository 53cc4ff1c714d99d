#include "DataPassDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"

#include "access/Login.h"
#include "app/Appearance.h"
#include "storage/WorkFile.h"

#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace DataPassDriver;

// The data window itself: its load, layout, menus, copying, the browser and the About box.
class TestDataPass : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;

    void open(const VaultText& vault) { openWindow(*m_folder, vault); }

private slots:
    void initTestCase() { Appearance::apply(); }
    void init() { m_folder = std::make_unique<TestFolder>(); }
    void cleanup()
    {
        discardWindows();
        Browser::setOpener({});
        m_folder.reset();
    }

    void loadWritesTheWorkFileBackOnlyWithAMasterPassword_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("master password") << u"тайна"_s << true;
        QTest::newRow("empty master password") << QString() << false;
    }
    void loadWritesTheWorkFileBackOnlyWithAMasterPassword()
    {
        QFETCH(QString, master);
        QFETCH(bool, rewritten);
        const VaultText vault = sampleVault(master);
        // A decoded vault file carries the line end of the file after field 61.
        const QByteArray decoded = vault.serialize() + "\x0d\x0a";
        QString error;
        QVERIFY2(WorkFile::writeText(m_folder->folder(), decoded, &error), qPrintable(error));

        DataPass::get();

        QCOMPARE(m_folder->workFileBytes(), rewritten ? vault.serialize() : decoded);
        QCOMPARE(m_folder->workVault(), vault);
        QCOMPARE(DataPass::get().txtP.text(), master);
        QCOMPARE(items().size(), VaultText::SlotCount);
        QCOMPARE(items().first(), u"site1"_s);
        QCOMPARE(items().last(), u"site20"_s);
        QCOMPARE(label4(), u"Данни: 1 / 20"_s);
        QCOMPARE(userName(), u"user1"_s);
        QCOMPARE(password(), u"pass1"_s);
    }

    void emptyFirstLocationOpensTheEditorBeforeTheWindowAppears_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("firstItem");
        QTest::newRow("confirmed") << true << u"mail.example"_s;
        QTest::newRow("cancelled") << false << QString();
    }
    void emptyFirstLocationOpensTheEditorBeforeTheWindowAppears()
    {
        QFETCH(bool, confirm);
        QFETCH(QString, firstItem);
        VaultText vault = sampleVault(u"pw"_s);
        vault.slotList[0].location.clear();
        m_folder->writeWorkVault(vault);

        EditorSeen seen;
        answerEditor(&seen, u"mail.example"_s, confirm);
        DataPass::get();

        QVERIFY(AddItem::loaded() == nullptr);
        QVERIFY(!seen.dataWindowVisible);
        QVERIFY(seen.caption.endsWith(u"Данни: 1 / 20"_s));
        QCOMPARE(seen.location, QString());
        QCOMPARE(seen.userName, QString());
        QCOMPARE(seen.password, QString());
        // The load sets the stored user name and password after the editor has closed.
        QCOMPARE(items().first(), firstItem);
        QCOMPARE(userName(), u"user1"_s);
        QCOMPARE(password(), u"pass1"_s);
        QCOMPARE(m_folder->workVault(), vault);
    }

    void copyPutsTheClearTextMarkedSecret_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user name") << u"Copy1"_s << u"user4"_s;
        QTest::newRow("password") << u"Copy2"_s << u"pass4"_s;
    }
    void copyPutsTheClearTextMarkedSecret()
    {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        open(sampleVault(u"pw"_s));
        pick(4);
        QGuiApplication::clipboard()->setText(u"earlier"_s);

        press(button);

        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), expected);
        QCOMPARE(mime->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
        QCOMPARE(control<QLineEdit>(u"Text3"_s)->displayText(), u"*****"_s);
    }

    void goOpensABrowserWindowForEachPress()
    {
        VaultText vault = sampleVault(u"pw"_s);
        vault.slotList[1].location = u"example.com"_s;
        open(vault);
        pick(2);
        QList<QUrl> opened;
        Browser::setOpener([&](const QUrl& url, QString*) {
            opened.append(url);
            return true;
        });
        MessageLog log;

        for (int i = 0; i < 3; ++i)
            press(u"GoHtml"_s);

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
        VaultText vault = sampleVault(u"pw"_s);
        // Picking an empty location would open the editor: an empty one is made on screen after the pick.
        vault.slotList[5].location = location.isEmpty() ? u"x"_s : location;
        open(vault);
        pick(6);
        if (location.isEmpty())
            DataPass::get().replaceSelectedLocation(QString());
        int opens = 0;
        Browser::setOpener([&](const QUrl&, QString* error) {
            ++opens;
            *error = u"Няма браузър."_s;
            return !browserFails;
        });
        MessageLog log;

        press(u"GoHtml"_s);

        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, u"Error displaying file"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::None);
        QVERIFY(!log.last().title.isEmpty());
        if (browserFails)
            QCOMPARE(log.last().title, u"Няма браузър."_s);
        QCOMPARE(opens, browserFails ? 1 : 0);
        QCOMPARE(label4(), u"Данни: 6 / 20"_s);
        QCOMPARE(userName(), u"user6"_s);
        QVERIFY(DataPass::get().isVisible());
    }

    void menuItemsOpenTheirWindows_data()
    {
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("edit") << u"mnuEditData"_s << u"AddItem"_s;
        QTest::newRow("password change") << u"mnuPasswordChange"_s << u"SettPas"_s;
    }
    void menuItemsOpenTheirWindows()
    {
        QFETCH(QString, menuItem);
        QFETCH(QString, windowClass);
        open(sampleVault(u"pw"_s));
        QString seen;
        whenModal<QDialog>([&](QDialog* dialog) {
            seen = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        choose(menuItem);
        QCOMPARE(seen, windowClass);
    }

    void aboutShowsTheCredit()
    {
        open(sampleVault(u"pw"_s));
        MessageLog log;
        choose(u"mnuAuthor"_s);
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().title, u"Инфо"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Information);
        QVERIFY(log.last().prompt.contains(u"Ravlen"_s));
    }

    void everyWayOfClosingPutsTheVaultBack_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << u"Unloadd"_s;
        QTest::newRow("menu") << u"mnuExit"_s;
        QTest::newRow("close box") << u"close"_s;
    }
    void everyWayOfClosingPutsTheVaultBack()
    {
        QFETCH(QString, way);
        m_folder->addUser(u"Иван"_s, sampleVault(u"old"_s));
        open(sampleVault(u"pw"_s));
        DataPass::get().textPach.setText(m_folder->folder().vaultFile(u"Иван"_s));
        press(u"Copy2"_s);
        // Shown but never saved: the vault is made from the work file.
        DataPass::get().setShownUserName(u"не е записано"_s);

        if (way == u"close"_s)
            DataPass::get().close();
        else if (way.startsWith(u"mnu"_s))
            choose(way);
        else
            press(way);

        QVERIFY(!DataPass::isLoaded());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(m_folder->decodeVaultFile(u"Иван"_s), sampleVault(u"pw"_s));
        QVERIFY(Login::isLoaded());
        QVERIFY(!Login::get().isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(m_folder->workFileBytes(), TestFolder::marker(u"1"_s), 5000);
        QVERIFY(!Login::isLoaded());
    }

    void theFirstButtonHasTheFocusAndTabFollowsTheLayout()
    {
        open(sampleVault(u"pw"_s));
        QVERIFY(QTest::qWaitForWindowActive(&DataPass::get()));
        const QStringList expected {u"cmdAdd"_s,
                                    u"cmdSaveData"_s,
                                    u"Unloadd"_s,
                                    u"Copy2"_s,
                                    u"Copy1"_s,
                                    u"GoHtml"_s,
                                    u"Text1"_s,
                                    u"Text2"_s,
                                    u"Text3"_s,
                                    u"cmdAdd"_s};
        QStringList visited;
        for (int i = 0; i < expected.size(); ++i) {
            visited.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, expected);
    }

    void screenshot()
    {
        VaultText vault = sampleVault(u"pw"_s);
        vault.slotList[0] = {u"https://mail.example.com"_s, u"ivan.petrov"_s, u"тайна"_s};
        open(vault);
        QCOMPARE(DataPass::get().centralWidget()->size(), QSize(332, 239));
        // The widest caption the slot label takes.
        pick(20);
        QCOMPARE(label4(), u"Данни: 20 / 20"_s);
        QCOMPARE(clippedCaptions(&DataPass::get()).join(u","_s), QString());
        pick(1);
        QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
        QVERIFY(DataPass::get().grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/DataPass.png"_s));
    }
};

QTEST_MAIN(TestDataPass)
#include "tst_datapass.moc"
