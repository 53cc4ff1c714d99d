/*
 * Exercises the data window directly, with a fresh TestFolder for each test. Most tests write a
 * sample vault and open the window through openWindow. The load tests instead write the work file
 * first and let DataPass::get() create the window, so the load runs inside that call. Opening a
 * slot in a browser goes through a replaceable opener, which tests set to record or to fail, and
 * cleanup clears it after discarding the windows. The closing tests follow the vault from the work
 * file into a user's vault file and then on to the login window.
 */
#include "DataPassDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"

#include "access/Login.h"
#include "app/Appearance.h"
#include "storage/WorkFile.h"

#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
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

    // The shared driver writes the vault and shows the window, for tests that need no special
    // load.
    void open(const VaultText& vault) { openWindow(*m_folder, vault); }

private slots:
    void initTestCase() { Appearance::apply(); }
    void init() { m_folder = std::make_unique<TestFolder>(); }
    void cleanup()
    {
        discardWindows();
        // Clears any opener a browser test installed, so no later call reaches a lambda whose
        // captured locals no longer exist.
        Browser::setOpener({});
        m_folder.reset();
    }

    void loadWritesTheWorkFileBackOnlyWithAMasterPassword_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<bool>("rewritten");
        // Only a non-empty master password makes the load write the work file back.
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
        // If the write fails, QVERIFY2 prints its error text.
        QVERIFY2(WorkFile::writeText(m_folder->folder(), decoded, &error), qPrintable(error));

        // Creating the window runs the load; nothing else is needed to trigger it.
        DataPass::get();

        // With a master password the file is rewritten as the plain serialization, which drops the
        // trailing CR LF. With an empty one the file keeps the bytes written above. In both cases
        // it decodes to the same vault.
        QCOMPARE(m_folder->workFileBytes(), rewritten ? vault.serialize() : decoded);
        QCOMPARE(m_folder->workVault(), vault);
        // txtP holds the master password read from the file.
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
        // Clearing slot 1's location is what makes the load open the editor.
        vault.slotList[0].location.clear();
        m_folder->writeWorkVault(vault);

        EditorSeen seen;
        // answerEditor records what the editor shows into seen, types mail.example as the
        // location, and then confirms or cancels.
        answerEditor(&seen, u"mail.example"_s, confirm);
        DataPass::get();

        // The editor has closed by the time the load returns, and it was shown while the data
        // window was still hidden.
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
        // The edit reaches only the display: the work file still holds the vault with its empty
        // location.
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
        // A known earlier text shows that the copy replaces the clipboard contents rather than
        // leaving them in place.
        QGuiApplication::clipboard()->setText(u"earlier"_s);

        press(button);

        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), expected);
        // Alongside the plain text, the clipboard data carries a password-manager hint set to
        // secret.
        QCOMPARE(mime->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
        // After the copy the password box still shows five mask characters for the five letters of
        // pass4.
        QCOMPARE(control<QLineEdit>(u"Text3"_s)->displayText(), u"*****"_s);
    }

    void goOpensABrowserWindowForEachPress()
    {
        VaultText vault = sampleVault(u"pw"_s);
        vault.slotList[1].location = u"example.com"_s;
        open(vault);
        pick(2);
        QList<QUrl> opened;
        // The opener records each URL and reports success, so no real browser starts.
        Browser::setOpener([&](const QUrl& url, QString*) {
            opened.append(url);
            return true;
        });
        MessageLog log;

        for (int i = 0; i < 3; ++i)
            press(u"GoHtml"_s);

        // Each press opens again, and a location with no scheme still gives the host example.com.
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
        // The opener fills in the error text and fails only in the browser-fails row; in the other
        // rows it must never be called.
        Browser::setOpener([&](const QUrl&, QString* error) {
            ++opens;
            *error = u"Няма браузър."_s;
            return !browserFails;
        });
        MessageLog log;

        press(u"GoHtml"_s);

        // Every failure shows exactly one message, with a fixed prompt, no icon and a non-empty
        // title. Only a browser failure puts the opener's error text into the title.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, u"Error displaying file"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::None);
        QVERIFY(!log.last().title.isEmpty());
        if (browserFails)
            QCOMPARE(log.last().title, u"Няма браузър."_s);
        // A file URL and an empty location are refused before the opener is reached.
        QCOMPARE(opens, browserFails ? 1 : 0);
        // The window stays visible on slot 6 with that slot's values.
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
        // Catches whichever dialog the menu item opens and records its class name, so a wrong kind
        // of window fails the comparison.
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
        // The user's vault file starts from a different vault, so a decoded file equal to the work
        // vault shows that closing wrote it.
        m_folder->addUser(u"Иван"_s, sampleVault(u"old"_s));
        open(sampleVault(u"pw"_s));
        // textPach holds the path of the vault file that closing writes to.
        DataPass::get().textPach.setText(m_folder->folder().vaultFile(u"Иван"_s));
        // Puts the password on the clipboard so the check below can show that closing empties it.
        press(u"Copy2"_s);
        // Shown but never saved: the vault is made from the work file.
        DataPass::get().setShownUserName(u"не е записано"_s);

        if (way == u"close"_s)
            DataPass::get().close();
        else if (way.startsWith(u"mnu"_s))
            choose(way);
        else
            press(way);

        // Afterwards the data window is unloaded, the clipboard is empty, and the login window
        // exists but is hidden.
        QVERIFY(!DataPass::isLoaded());
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        QCOMPARE(m_folder->decodeVaultFile(u"Иван"_s), sampleVault(u"pw"_s));
        QVERIFY(Login::isLoaded());
        QVERIFY(!Login::get().isVisible());
        // QTRY_COMPARE_WITH_TIMEOUT retries for up to five seconds until the work file equals the
        // marker; by then the login window is unloaded too.
        QTRY_COMPARE_WITH_TIMEOUT(m_folder->workFileBytes(), TestFolder::marker(u"1"_s), 5000);
        QVERIFY(!Login::isLoaded());
    }

    void theFirstButtonHasTheFocusAndTabFollowsTheLayout()
    {
        open(sampleVault(u"pw"_s));
        // Focus starts on cmdAdd, and ten Tab steps cycle through the nine focusable controls and
        // back to it.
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
            // A lost focus is recorded as an empty name, so the comparison shows where the cycle
            // broke.
            visited.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, expected);
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips"); // left, top, width, height; inside Frame1 relative to it
        // Frame1 is placed in the window and the rest inside the frame. Each value is divided by
        // 15, so Label1's (120, 240, 3495, 255) becomes (8, 16, 233, 17).
        QTest::newRow("Frame1") << u"Frame1"_s << u"Акаунти и пароли :"_s << QRect(120, 120, 3735, 2415);
        QTest::newRow("Label1") << u"Label1"_s << u"Местоположение на акаунта /линк/ :"_s << QRect(120, 240, 3495, 255);
        QTest::newRow("Text1") << u"Text1"_s << QString() << QRect(120, 480, 3495, 315);
        QTest::newRow("Label2") << u"Label2"_s << u"Потребителско име :"_s << QRect(120, 1080, 3495, 255);
        QTest::newRow("Text2") << u"Text2"_s << QString() << QRect(120, 1320, 3495, 285);
        QTest::newRow("Label3") << u"Label3"_s << u"Парола :"_s << QRect(120, 1800, 3495, 255);
        QTest::newRow("Text3") << u"Text3"_s << QString() << QRect(120, 2040, 3495, 285);
        QTest::newRow("GoHtml") << u"GoHtml"_s << u"Отиди"_s << QRect(3960, 600, 855, 375);
        QTest::newRow("Copy1") << u"Copy1"_s << u"Копирай"_s << QRect(3960, 1440, 855, 375);
        QTest::newRow("Copy2") << u"Copy2"_s << u"Копирай"_s << QRect(3960, 2160, 855, 375);
        QTest::newRow("cmdAdd") << u"cmdAdd"_s << u"Добави / Редактирай"_s << QRect(1440, 2640, 3375, 375);
        QTest::newRow("Label4") << u"Label4"_s << u"Данни: 1 / 20"_s << QRect(120, 2760, 1215, 255);
        QTest::newRow("cmdSaveData") << u"cmdSaveData"_s << u"Запиши"_s << QRect(120, 3120, 3615, 375);
        QTest::newRow("Unloadd") << u"Unloadd"_s << u"Затвори"_s << QRect(3840, 3120, 975, 375);
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        open(sampleVault(u"pw"_s));
        QWidget* widget = control(name);
        QVERIFY(widget);
        QCOMPARE(widget->geometry(),
                 QRect(twips.left() / 15, twips.top() / 15, twips.width() / 15, twips.height() / 15));
        // Text boxes and the locations list have no caption and are checked for position only.
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), caption);
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), caption);
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(frame->title(), caption);
    }

    void design()
    {
        open(sampleVault(u"pw"_s));
        DataPass& window = DataPass::get();
        QCOMPARE(window.windowTitle(), u"Данни..."_s);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        // Minimize is offered but maximize is not, which fits the fixed size checked above.
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        // No button is pressed by Enter.
        for (const QPushButton* button : window.findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        // Both detail boxes are read-only, and only the password box masks its text.
        QVERIFY(control<QLineEdit>(u"Text2"_s)->isReadOnly());
        QCOMPARE(control<QLineEdit>(u"Text2"_s)->echoMode(), QLineEdit::Normal);
        QVERIFY(control<QLineEdit>(u"Text3"_s)->isReadOnly());
        QCOMPARE(control<QLineEdit>(u"Text3"_s)->echoMode(), QLineEdit::Password);
        QVERIFY(!locations()->isEditable());
        QCOMPARE(control(u"Copy1"_s)->toolTip(), u"Копира потребителското име в клипборда"_s);
        QCOMPARE(control(u"Copy2"_s)->toolTip(), u"Копира паролата в клипборда"_s);
        // The locations list draws in blue and the slot label in red.
        QCOMPARE(locations()->palette().color(locations()->foregroundRole()), QColor(0, 0, 255));
        QCOMPARE(control(u"Label4"_s)->palette().color(control(u"Label4"_s)->foregroundRole()), QColor(255, 0, 0));
    }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions"); // "-" for a separator
        QTest::newRow("Файл") << u"mnuMenu"_s << u"Файл"_s
                              << QStringList {
                                     u"Редактирай"_s, u"Запиши"_s, u"-"_s, u"За Автора"_s, u"-"_s, u"Затвори"_s};
        QTest::newRow("Настройки") << u"mnuSett"_s << u"Настройки"_s << QStringList {u"Смяна на парола"_s};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        open(sampleVault(u"pw"_s));
        const QMenu* found = control<QMenu>(menu);
        QVERIFY(found);
        QCOMPARE(found->title(), title);
        QStringList seen;
        // Collects each action's text, or a dash for a separator, in menu order.
        for (const QAction* action : found->actions()) {
            seen.append(action->isSeparator() ? u"-"_s : action->text());
            // No shortcut keys and no access keys.
            QVERIFY(action->shortcut().isEmpty());
            QVERIFY(!action->text().contains(u'&'));
        }
        QCOMPARE(seen, captions);
        QVERIFY(!title.contains(u'&'));
    }

    void screenshot()
    {
        VaultText vault = sampleVault(u"pw"_s);
        // Slot 1 gets a full web address, a user name and a Cyrillic password, which pick(1)
        // brings back for the screenshot.
        vault.slotList[0] = {u"https://mail.example.com"_s, u"ivan.petrov"_s, u"тайна"_s};
        open(vault);
        // The central widget has a fixed size of 332 by 239.
        QCOMPARE(DataPass::get().centralWidget()->size(), QSize(332, 239));
        // The widest caption the slot label takes.
        pick(20);
        QCOMPARE(label4(), u"Данни: 20 / 20"_s);
        QCOMPARE(clippedCaptions(&DataPass::get()).join(u","_s), QString());
        // Goes back to slot 1 so the screenshot shows the values set above.
        pick(1);
        QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
        QVERIFY(DataPass::get().grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/DataPass.png"_s));
    }
};

// Generates the main function that creates the application and runs each private slot as a test.
QTEST_MAIN(TestDataPass)
#include "tst_datapass.moc"
