/*
 * Checks the vault window's fixed form and its button and menu behaviour against a sample vault of
 * twenty slots. Layout rows give each control's rectangle in twips, converted to pixels by
 * dividing by 15, together with its caption. Other tests grab the rendered frame, walk the Tab
 * order and press Enter on each button. They then read the clipboard, the browser opener, message
 * boxes and the vault files. Browser::setOpener replaces the browser with a lambda, MessageLog
 * records the message boxes raised while it lives, and whenModal answers a modal dialog when it
 * appears.
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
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

// The data window: its layout, the frame caption, the design and its menus; where the focus starts, where
// Tab goes and what Enter presses; copying, the browser, the menu items and the About box.
class TestVaultWindow : public WindowSuite
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<ControlOf>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips"); // left, top, width, height; inside entryGroup relative to it
        QTest::newRow("entry group") << controlOf(VaultWindowDriver::entryGroup) << u"Акаунти и пароли :"_s
                                     << QRect(120, 120, 3735, 2415);
        QTest::newRow("location label") << controlOf(VaultWindowDriver::locationLabel)
                                        << u"Местоположение на акаунта /линк/ :"_s << QRect(120, 240, 3495, 255);
        QTest::newRow("location list") << controlOf(VaultWindowDriver::locationList) << QString()
                                       << QRect(120, 480, 3495, 315);
        QTest::newRow("user name label") << controlOf(VaultWindowDriver::userNameLabel) << u"Потребителско име :"_s
                                         << QRect(120, 1080, 3495, 255);
        QTest::newRow("user name edit") << controlOf(VaultWindowDriver::userNameEdit) << QString()
                                        << QRect(120, 1320, 3495, 285);
        QTest::newRow("password label") << controlOf(VaultWindowDriver::passwordLabel) << u"Парола :"_s
                                        << QRect(120, 1800, 3495, 255);
        QTest::newRow("password edit") << controlOf(VaultWindowDriver::passwordEdit) << QString()
                                       << QRect(120, 2040, 3495, 285);
        QTest::newRow("open location button")
            << controlOf(VaultWindowDriver::openLocationButton) << u"Отиди"_s << QRect(3960, 600, 855, 375);
        QTest::newRow("copy user name button")
            << controlOf(VaultWindowDriver::copyUserNameButton) << u"Копирай"_s << QRect(3960, 1440, 855, 375);
        QTest::newRow("copy password button")
            << controlOf(VaultWindowDriver::copyPasswordButton) << u"Копирай"_s << QRect(3960, 2160, 855, 375);
        QTest::newRow("edit entry button") << controlOf(VaultWindowDriver::editEntryButton) << u"Добави / Редактирай"_s
                                           << QRect(1440, 2640, 3375, 375);
        QTest::newRow("slot label") << controlOf(VaultWindowDriver::slotLabel) << u"Данни: 1 / 20"_s
                                    << QRect(120, 2760, 1215, 255);
        QTest::newRow("save button") << controlOf(VaultWindowDriver::saveButton) << u"Запиши"_s
                                     << QRect(120, 3120, 3615, 375);
        QTest::newRow("close button") << controlOf(VaultWindowDriver::closeButton) << u"Затвори"_s
                                      << QRect(3840, 3120, 975, 375);
    }
    void layout()
    {
        QFETCH(ControlOf, control);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        if (!open(sampleVault(u"pw"_s)))
            return;
        QWidget* widget = control(&VaultWindow::instance());
        QVERIFY(widget);
        // Twips become pixels at 15 per pixel, and every value here divides evenly. For example,
        // the location list's 120, 480, 3495, 315 becomes 8, 32, 233, 21.
        QCOMPARE(widget->geometry(),
                 QRect(twips.left() / 15, twips.top() / 15, twips.width() / 15, twips.height() / 15));
        // Only labels, buttons and group boxes carry a caption to compare. The list and the two
        // edits have none, so their empty caption column is never checked.
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), caption);
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), caption);
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(frame->title(), caption);
    }

    // As a Windows frame draws it, the caption sits on the frame's top line: the line runs through the
    // caption's middle, within the frame's rectangle.
    void frameCaptionSitsOnTheFrameLine()
    {
        if (!open(sampleVault(u"pw"_s)))
            return;
        QGroupBox* frame = entryGroup();
        const QImage image = frame->grab().toImage();
        // The top-right corner pixel lies above the frame line and past the caption, so it is
        // taken as the background colour.
        const QColor background = image.pixelColor(frame->width() - 1, 0);
        // A pixel differs when its red, green and blue distances from the background add up to
        // more than 24, so small shading steps still count as background.
        const auto differs = [&](int x, int y) {
            const QColor seen = image.pixelColor(x, y);
            return qAbs(seen.red() - background.red()) + qAbs(seen.green() - background.green())
                + qAbs(seen.blue() - background.blue())
                > 24;
        };
        // The caption's ink: the dark pixels above the first control.
        const int captionWidth = frame->fontMetrics().horizontalAdvance(frame->title());
        int inkTop = -1;
        int inkBottom = -1;
        // Scans every row above the location label, across the caption's width plus 12 pixels.
        // inkTop keeps the first row holding a pixel with lightness under 100, and inkBottom keeps
        // the last such row.
        for (int y = 0; y < locationLabel()->y(); ++y) {
            for (int x = 0; x < captionWidth + 12; ++x) {
                if (image.pixelColor(x, y).lightness() < 100) {
                    inkTop = inkTop < 0 ? y : inkTop;
                    inkBottom = y;
                }
            }
        }
        // No dark pixel in that area means no caption was drawn there.
        QVERIFY(inkTop >= 0);
        // The top line, to the right of the caption.
        const int x = (captionWidth + frame->width()) / 2;
        int line = -1;
        for (int y = 0; y < frame->height() / 2 && line < 0; ++y) {
            if (differs(x, y))
                line = y;
        }
        // The line must lie below row 0, the row the background was sampled from.
        QVERIFY(line > 0);
        // Centre of the ink rows, rounded up. Ink from row 3 to row 12 gives (3 + 12 + 1) / 2 = 8,
        // so the line may sit anywhere from row 6 to row 10.
        const int middle = (inkTop + inkBottom + 1) / 2;
        QVERIFY2(qAbs(middle - line) <= 2,
                 qPrintable(u"caption %1 to %2, line at %3"_s.arg(inkTop).arg(inkBottom).arg(line)));
        // The line must still run above the first control inside the frame.
        QVERIFY(line < locationLabel()->y());
    }

    void design()
    {
        if (!open(sampleVault(u"pw"_s)))
            return;
        VaultWindow& window = VaultWindow::instance();
        QCOMPARE(window.windowTitle(), u"Данни..."_s);
        // Equal minimum and maximum sizes fix the window's size.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        // No button is pressed by Enter.
        for (const QPushButton* button : window.findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        QVERIFY(userNameEdit()->isReadOnly());
        QCOMPARE(userNameEdit()->echoMode(), QLineEdit::Normal);
        QVERIFY(passwordEdit()->isReadOnly());
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!locationList()->isEditable());
        QCOMPARE(copyUserNameButton()->toolTip(), u"Копира потребителското име в клипборда"_s);
        QCOMPARE(copyPasswordButton()->toolTip(), u"Копира паролата в клипборда"_s);
        // The location list is drawn in pure blue and the slot caption in pure red.
        QCOMPARE(locationList()->palette().color(locationList()->foregroundRole()), QColor(0, 0, 255));
        QCOMPARE(slotLabel()->palette().color(slotLabel()->foregroundRole()), QColor(255, 0, 0));
    }

    void menus_data()
    {
        QTest::addColumn<ControlOf>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions"); // "-" for a separator
        QTest::newRow("Файл") << controlOf(fileMenu) << u"Файл"_s
                              << QStringList {
                                     u"Редактирай"_s, u"Запиши"_s, u"-"_s, u"За Автора"_s, u"-"_s, u"Затвори"_s};
        QTest::newRow("Настройки") << controlOf(settingsMenu) << u"Настройки"_s << QStringList {u"Смяна на парола"_s};
    }
    void menus()
    {
        QFETCH(ControlOf, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        if (!open(sampleVault(u"pw"_s)))
            return;
        // The driver returns a widget; if the cast to QMenu fails, found is null and the check
        // below fails.
        const auto* found = qobject_cast<QMenu*>(menu(&VaultWindow::instance()));
        QVERIFY(found);
        QCOMPARE(found->title(), title);
        QStringList seen;
        // Separators are recorded as "-", so the expected list can place them between the
        // captions.
        for (const QAction* action : found->actions()) {
            seen.append(action->isSeparator() ? u"-"_s : action->text());
            // No shortcut keys and no access keys.
            QVERIFY(action->shortcut().isEmpty());
            QVERIFY(!action->text().contains(u'&'));
        }
        QCOMPARE(seen, captions);
        // The menu title carries no access key either.
        QVERIFY(!title.contains(u'&'));
    }

    void theFirstButtonHasTheFocusAndTabFollowsTheLayout()
    {
        if (!open(sampleVault(u"pw"_s)))
            return;
        // Tab moves the focus only inside an active window, so the test waits for activation
        // first.
        QVERIFY(QTest::qWaitForWindowActive(&VaultWindow::instance()));
        // Round the window to the first control again.
        const QList<QWidget*> expected = VaultWindowDriver::tabOrder() << editEntryButton();
        QList<QWidget*> visited;
        // visited[i] is the focus after i presses. With N controls in tabOrder, the N-th press
        // must wrap back to the edit-entry button, which is therefore also where the focus starts.
        for (int i = 0; i < expected.size(); ++i) {
            visited.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Compared by object name, so a failure names the controls instead of printing pointers.
        QCOMPARE(objectNames(visited), objectNames(expected));
    }

    // Enter presses the focused button, as Space does; no button becomes the default one on the way.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<ControlOf>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<int>("browserOpens");
        QTest::addColumn<bool>("editorOpens");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<bool>("closes");
        const int enter = Qt::Key_Return;
        // The clipboard starts as "earlier", so a row expecting that text means nothing was
        // copied. The empty clipboard in the close row means the close cleared it. The user-name
        // copy expects the on-screen name, not the stored user4.
        QTest::newRow("Отиди") << controlOf(VaultWindowDriver::openLocationButton) << enter << u"earlier"_s << 1
                               << false << false << false;
        QTest::newRow("Копирай the user name") << controlOf(VaultWindowDriver::copyUserNameButton) << enter
                                               << u"на екрана"_s << 0 << false << false << false;
        QTest::newRow("Копирай the password")
            << controlOf(VaultWindowDriver::copyPasswordButton) << enter << u"pass4"_s << 0 << false << false << false;
        QTest::newRow("Enter of the keypad on Копирай")
            << controlOf(VaultWindowDriver::copyPasswordButton) << int(Qt::Key_Enter) << u"pass4"_s << 0 << false
            << false << false;
        QTest::newRow("Добави / Редактирай")
            << controlOf(VaultWindowDriver::editEntryButton) << enter << u"earlier"_s << 0 << true << false << false;
        QTest::newRow("Запиши") << controlOf(VaultWindowDriver::saveButton) << enter << u"earlier"_s << 0 << false
                                << true << false;
        QTest::newRow("Затвори") << controlOf(VaultWindowDriver::closeButton) << enter << QString() << 0 << false
                                 << false << true;
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(ControlOf, button);
        QFETCH(int, key);
        QFETCH(QString, clipboard);
        QFETCH(int, browserOpens);
        QFETCH(bool, editorOpens);
        QFETCH(bool, saves);
        QFETCH(bool, closes);
        // An older vault is put in the vault file first. After a close, the file can then equal
        // the opened vault only if the close wrote it back.
        m_folder->addUser(VaultUser, sampleVault(u"old"_s));
        Vault vault = sampleVault(u"pw"_s);
        // Index 3 is slot 4, given a location whose host the opener below counts.
        vault.slotList[3].location = u"example.com"_s;
        if (!open(vault))
            return;
        pick(4);
        // On screen only: a save shows in the work file, and a close leaves it out of the vault file.
        const Slot shown {u"example.com"_s, u"на екрана"_s, u"pass4"_s};
        VaultWindow::instance().replaceSelectedEntry(shown);
        QVERIFY(QTest::qWaitForWindowActive(&VaultWindow::instance()));
        auto* target = qobject_cast<QPushButton*>(button(&VaultWindow::instance()));
        QVERIFY(target);
        target->setFocus();
        QVERIFY(target->hasFocus());
        // Focusing a button must not make it the default button before the key is pressed.
        QVERIFY(!target->isDefault());
        int opens = 0;
        // Counts only the opens for example.com, and returns success without starting a browser.
        Browser::setOpener([&](const QUrl& url, QString*) {
            opens += url.host() == u"example.com"_s;
            return true;
        });
        QGuiApplication::clipboard()->setText(u"earlier"_s);
        QString editorCaption;
        if (editorOpens) {
            // Registered before the key press, because the editor is modal; rejecting it leaves
            // the slot as it was.
            whenModal<EntryEditor>([&](EntryEditor* editor) {
                editorCaption = editor->windowTitle();
                editor->reject();
            });
        }
        // Records every message box raised from here on; this test requires none.
        MessageLog log;

        QTest::keyClick(target, Qt::Key(key));

        QVERIFY(log.isEmpty());
        QCOMPARE(opens, browserOpens);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
        QCOMPARE(editorCaption, editorOpens ? u"Промяна да данни: Данни: 4 / 20"_s : QString());
        // The work file keeps the opened vault, except when the save button wrote slot 4's
        // on-screen values into it.
        Vault saved = vault;
        if (saves)
            saved.slotList[3] = shown;
        QCOMPARE(m_folder->workVault(), saved);
        QCOMPARE(VaultWindow::isLoaded(), !closes);
        if (closes) {
            QCOMPARE(m_folder->decodeVaultFile(VaultUser), vault);
            // After a close the window is gone, so the default-button check below is skipped.
            return;
        }
        // Pressing a button with a key must not leave any button marked as default afterwards.
        for (const QPushButton* each : VaultWindow::instance().findChildren<QPushButton*>())
            QVERIFY2(!each->isDefault(), qPrintable(each->objectName()));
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
        if (!open(sampleVault(u"pw"_s)))
            return;
        pick(4);
        // Set first, so the check shows that the copy replaced it.
        QGuiApplication::clipboard()->setText(u"earlier"_s);

        press(password ? copyPasswordButton() : copyUserNameButton());

        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), expected);
        // Besides the clear text, the copy carries the x-kde-passwordManagerHint format with the
        // value secret, a hint that some clipboard managers read.
        QCOMPARE(mime->data(u"x-kde-passwordManagerHint"_s), QByteArray("secret"));
        // Copying does not unmask the edit: pass4's five characters still display as asterisks.
        QCOMPARE(passwordEdit()->displayText(), u"*****"_s);
    }

    void goOpensABrowserWindowForEachPress()
    {
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[1].location = u"example.com"_s;
        if (!open(vault))
            return;
        pick(2);
        QList<QUrl> opened;
        // Records each URL instead of starting a browser; returning true reports success.
        Browser::setOpener([&](const QUrl& url, QString*) {
            opened.append(url);
            return true;
        });
        MessageLog log;

        // Each of three presses in a row must open its own window.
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
        // Only the first row reaches the opener. The window turns away the other two locations
        // before any browser is asked.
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
        if (!open(vault))
            return;
        // Slot 6 is index 5.
        pick(6);
        if (location.isEmpty())
            VaultWindow::instance().replaceSelectedEntry({QString(), userName(), password()});
        int opens = 0;
        // Sets an error text on every call and fails only when the row asks for it, so the message
        // title can be traced to the opener's error.
        Browser::setOpener([&](const QUrl&, QString* error) {
            ++opens;
            *error = u"Няма браузър."_s;
            return !browserFails;
        });
        MessageLog log;

        press(openLocationButton());

        // Exactly one message box appears, with a fixed prompt and no icon. Its title is pinned to
        // the opener's error text only in the row where the opener ran.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, u"Error displaying file"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::None);
        QVERIFY(!log.last().title.isEmpty());
        if (browserFails)
            QCOMPARE(log.last().title, u"Няма браузър."_s);
        QCOMPARE(opens, browserFails ? 1 : 0);
        // The failure leaves slot 6 selected and shown, and the window open.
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
        if (!open(sampleVault(u"pw"_s)))
            return;
        QString seen;
        // Catches whichever dialog opens first, records its class name from its meta-object and
        // rejects it, so choose can return.
        whenModal<QDialog>([&](QDialog* dialog) {
            seen = QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        });
        choose(passwordChange ? changePasswordAction() : editAction());
        QCOMPARE(seen, windowClass);
    }

    void aboutShowsTheCredit()
    {
        if (!open(sampleVault(u"pw"_s)))
            return;
        MessageLog log;
        choose(aboutAction());
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().title, u"Инфо"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Information);
        // The About box text must include the credit.
        QVERIFY(log.last().prompt.contains(u"Ravlen"_s));
    }
};

QTEST_MAIN(TestVaultWindow)
#include "tst_vaultwindow.moc"
