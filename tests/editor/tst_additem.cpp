/*
 * Drives the entry editor that the data window's add button opens, using a real data window loaded
 * from a vault written to a fresh temporary folder for each test. A test writes the vault with
 * open(), hands withEditor a handler that runs while the modal editor is up, and then checks what
 * the handler recorded and what the data window shows. The handler must leave the editor closed,
 * because withEditor fails the test if an editor is still loaded once the press returns. The
 * table-driven confirm test covers the refusal of a mismatched repeat, the refusal of characters
 * outside Windows-1251, and the folding of a decomposed й into one letter.
 */
#include "DataPassDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"

#include "app/Appearance.h"

#include <QDir>

#include <functional>
#include <memory>

// Registers Slot with Qt's meta-type system so confirm_data can use it as a column type and
// confirm can read it back with QFETCH.
Q_DECLARE_METATYPE(Slot)

using namespace Qt::StringLiterals;
using namespace DataPassDriver;

namespace {

// The refusal prompt the editor raises when the repeat box does not match the password box; both
// mismatch rows of confirm_data expect it.
const QString Mismatch = u"Повторете правилно паролата!"_s;

// Opens the entry editor from the data window's button and hands it to fn, which must close it.
void withEditor(const std::function<void(AddItem*)>& fn)
{
    // The handler is registered before the press so it is already in place when the press brings
    // up the modal editor; the check after the press fails the test if the handler left the editor
    // loaded.
    whenModal<AddItem>(fn);
    press(u"cmdAdd"_s);
    QVERIFY(!AddItem::isLoaded());
}

void closeIfOpen(AddItem* editor)
{
    // Cancels only while this editor is still the loaded one. After an accepted OK the editor has
    // already closed, so nothing is done; after a refusal it is still open and must be dismissed
    // so the modal run can end.
    if (AddItem::loaded() == editor)
        QTest::mouseClick(editorControl<QPushButton>(editor, u"Command2"_s), Qt::LeftButton);
}

} // namespace

// Each test gets its own TestFolder in init() and loses its windows in cleanup(), so every test
// starts from a freshly loaded data window.
class TestAddItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;

    // The data window on a vault whose slot 1 holds the given password.
    void open(const QString& password = u"pass1"_s)
    {
        // Only slot 1's password varies, so a test can change what the repeat box must match while
        // the other slots keep their sample values.
        VaultText vault = sampleVault(u"pw"_s);
        vault.slotList[0].password = password;
        // Written before DataPass::get(), because the data window reads the work file when it is
        // first created.
        m_folder->writeWorkVault(vault);
        DataPass& window = DataPass::get();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

private slots:
    void initTestCase() { Appearance::apply(); }
    void init() { m_folder = std::make_unique<TestFolder>(); }
    // Windows are discarded before the folder is released, so no window outlives the files it was
    // loaded from.
    void cleanup()
    {
        discardWindows();
        m_folder.reset();
    }

    // The editor is filled from the data window's display, not from the vault. The password box
    // takes the shown text set just before, the repeat box starts empty, the hide box starts
    // checked and focus starts in the location box. The caption carries the slot label, here slot
    // 4 of 20.
    void opensWithWhatTheDataWindowShows()
    {
        open();
        pick(4);
        DataPass::get().setShownPassword(u"shown, not saved"_s);
        QString caption, location, userName, password, repeat;
        bool hidden = false;
        QString focus;
        withEditor([&](AddItem* editor) {
            caption = editor->windowTitle();
            location = editorBox(editor, u"Text1"_s)->text();
            userName = editorBox(editor, u"Text2"_s)->text();
            password = editorBox(editor, u"Text3"_s)->text();
            repeat = editorBox(editor, u"Text4"_s)->text();
            hidden = editorControl<QCheckBox>(editor, u"Check1"_s)->isChecked();
            focus = editor->focusWidget() ? editor->focusWidget()->objectName() : QString();
            editor->reject();
        });
        QCOMPARE(caption, u"Промяна да данни: Данни: 4 / 20"_s);
        QCOMPARE(location, u"site4"_s);
        QCOMPARE(userName, u"user4"_s);
        QCOMPARE(password, u"shown, not saved"_s);
        QCOMPARE(repeat, QString());
        QVERIFY(hidden);
        QCOMPARE(focus, u"Text1"_s);
    }

    void confirm_data()
    {
        QTest::addColumn<QString>("stored"); // slot 1's password
        QTest::addColumn<QString>("location"); // typed, or null for untouched
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("refusal"); // empty when accepted
        QTest::addColumn<Slot>("shown"); // what the data window shows after

        // A null string marks a box the test leaves as the editor filled it. An empty string, as
        // in the everything-emptied row, is typed over the box to clear it.
        const QString untouched;
        // With slot 1 holding pass1, the untouched password box shows pass1 while the repeat box
        // starts empty, so OK is refused.
        QTest::newRow("repeat left empty") << u"pass1"_s << untouched << untouched << untouched << untouched << Mismatch
                                           << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        // The repeat comparison is case-sensitive, so Secret and secret do not match.
        QTest::newRow("letter case differs") << u"pass1"_s << untouched << untouched << u"Secret"_s << u"secret"_s
                                             << Mismatch << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        // An empty stored password and an empty repeat box count as a match, so OK is accepted.
        QTest::newRow("empty password, nothing typed") << QString() << untouched << untouched << untouched << untouched
                                                       << QString() << Slot {u"site1"_s, u"user1"_s, QString()};
        QTest::newRow("all three changed")
            << u"pass1"_s << u"поща.бг"_s << u"Иван"_s << u"Нова-парола"_s << u"Нова-парола"_s << QString()
            << Slot {u"поща.бг"_s, u"Иван"_s, u"Нова-парола"_s};
        QTest::newRow("everything emptied")
            << u"pass1"_s << u""_s << u""_s << u""_s << u""_s << QString() << Slot {QString(), QString(), QString()};
        // Each of the three fields is checked on its own for characters Windows-1251 cannot hold,
        // and each has its own refusal. In these rows the password and repeat agree, so only the
        // encoding check can refuse.
        QTest::newRow("location outside Windows-1251")
            << u"pass1"_s << u"東京.example"_s << untouched << u"pass1"_s << u"pass1"_s
            << u"Местоположението съдържа знак, който не може да бъде запазен."_s
            << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        QTest::newRow("user name outside Windows-1251")
            << u"pass1"_s << untouched << u"ivan\u2603"_s << u"pass1"_s << u"pass1"_s
            << u"Потребителското име съдържа знак, който не може да бъде запазен."_s
            << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        QTest::newRow("password outside Windows-1251")
            << u"pass1"_s << untouched << untouched << u"ключ\u0101"_s << u"ключ\u0101"_s
            << u"Паролата съдържа знак, който не може да бъде запазен."_s << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        // The combining breve after и is folded into the single letter й in both the location and
        // the password, so the data window shows the composed form.
        QTest::newRow("decomposed й stored as one letter")
            << u"pass1"_s << u"и\u0306.bg"_s << untouched << u"мо\u0438\u0306"_s << u"мо\u0438\u0306"_s << QString()
            << Slot {u"й.bg"_s, u"user1"_s, u"мой"_s};
        // The match is checked after that folding: the stored мой in the password box matches мой
        // typed in the repeat box as и followed by a breve.
        QTest::newRow("stored й repeated as и and a breve")
            << u"мой"_s << untouched << untouched << untouched << u"мо\u0438\u0306"_s << QString()
            << Slot {u"site1"_s, u"user1"_s, u"мой"_s};
    }
    void confirm()
    {
        QFETCH(QString, stored);
        QFETCH(QString, location);
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, refusal);
        QFETCH(Slot, shown);
        // The window is opened per row because the stored password decides what an untouched
        // password box holds.
        open(stored);
        // Taken before the editor opens, so the final comparison covers everything the OK click
        // does.
        const QByteArray workFile = m_folder->workFileBytes();
        // Created before the editor opens so it records any message box the OK click raises.
        MessageLog log;
        bool stayedOpen = false;
        QString repeatAfterRefusal;
        withEditor([&](AddItem* editor) {
            const std::pair<QString, QString> typing[]
                = {{u"Text1"_s, location}, {u"Text2"_s, userName}, {u"Text3"_s, password}, {u"Text4"_s, repeat}};
            for (const auto& [box, text] : typing) {
                // Null entries are skipped, leaving that box as the editor filled it.
                if (!text.isNull())
                    retype(editorBox(editor, box), text);
            }
            QTest::mouseClick(editorControl<QPushButton>(editor, u"Command1"_s), Qt::LeftButton);
            // A refusal leaves the same editor loaded and visible, so the repeat box is read at
            // that point to check it still holds the typed text.
            stayedOpen = AddItem::loaded() == editor && editor->isVisible();
            if (stayedOpen)
                repeatAfterRefusal = editorBox(editor, u"Text4"_s)->text();
            // After a refusal this dismisses the editor so the modal run can end.
            closeIfOpen(editor);
        });

        // An accepted row must raise no message box at all, and a refused row exactly one,
        // carrying the row's prompt.
        QCOMPARE(log.prompts(), refusal.isEmpty() ? QStringList() : QStringList {refusal});
        if (!refusal.isEmpty()) {
            QCOMPARE(log.last().title, u"Ravlen"_s);
            QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
            QVERIFY(stayedOpen);
            // A repeat box the test never touched stays empty after a refusal.
            QCOMPARE(repeatAfterRefusal, repeat.isNull() ? QString() : repeat);
        }
        // Slot 1 stays selected at index 0 and shows either the values OK wrote or, after a
        // refusal, the stored ones.
        QCOMPARE(locations()->currentIndex(), 0);
        QCOMPARE(locations()->currentText(), shown.location);
        QCOMPARE(DataPassDriver::userName(), shown.userName);
        QCOMPARE(DataPassDriver::password(), shown.password);
        // Only the display changes; the work file waits for "Запиши".
        QCOMPARE(m_folder->workFileBytes(), workFile);
        // The remaining slots must keep their sample names; with 20 slots that is site2 through
        // site20.
        QStringList otherSites;
        for (int n = 2; n <= VaultText::SlotCount; ++n)
            otherSites.append(u"site%1"_s.arg(n));
        QCOMPARE(items().mid(1), otherSites);
    }

    // Return in the repeat box goes to the default OK button. The typed repeat matches the stored
    // pass1, so OK accepts, and closeIfOpen finds nothing to close.
    void enterConfirms()
    {
        open();
        withEditor([](AddItem* editor) {
            type(editorBox(editor, u"Text4"_s), u"pass1"_s);
            QTest::keyClick(editorBox(editor, u"Text4"_s), Qt::Key_Return);
            closeIfOpen(editor);
        });
        QCOMPARE(DataPassDriver::password(), u"pass1"_s);
    }

    // The hide box governs both password boxes together. Their echo modes are noted before and
    // after each of two clicks, which gives masked, then plain, then masked.
    void theCheckBoxHidesAndShowsBothPasswords()
    {
        open();
        QList<std::pair<QLineEdit::EchoMode, QLineEdit::EchoMode>> modes;
        withEditor([&](AddItem* editor) {
            QCheckBox* hide = editorControl<QCheckBox>(editor, u"Check1"_s);
            const auto note = [&] {
                modes.append({editorBox(editor, u"Text3"_s)->echoMode(), editorBox(editor, u"Text4"_s)->echoMode()});
            };
            note();
            QTest::mouseClick(hide, Qt::LeftButton);
            note();
            QTest::mouseClick(hide, Qt::LeftButton);
            note();
            editor->reject();
        });
        const std::pair masked {QLineEdit::Password, QLineEdit::Password};
        const std::pair plain {QLineEdit::Normal, QLineEdit::Normal};
        QCOMPARE(modes, (QList {masked, plain, masked}));
    }

    void leavingWithoutOkChangesNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Отказ") << u"Command2"_s;
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("close box") << u"close"_s;
    }
    // Slot 2 is selected first so the checks at the end show that both the selection and the
    // values survive.
    void leavingWithoutOkChangesNothing()
    {
        QFETCH(QString, way);
        open();
        pick(2);
        const QStringList itemsBefore = items();
        MessageLog log;
        withEditor([&](AddItem* editor) {
            // Every box, the repeat included, gets the same text, so an OK would have been
            // accepted; any change seen afterwards could only come from the way of leaving.
            retype(editorBox(editor, u"Text1"_s), u"changed"_s);
            retype(editorBox(editor, u"Text2"_s), u"changed"_s);
            retype(editorBox(editor, u"Text3"_s), u"changed"_s);
            retype(editorBox(editor, u"Text4"_s), u"changed"_s);
            if (way == u"escape"_s)
                QTest::keyClick(editor, Qt::Key_Escape);
            else if (way == u"close"_s)
                editor->close();
            else
                QTest::mouseClick(editorControl<QPushButton>(editor, way), Qt::LeftButton);
            closeIfOpen(editor);
        });
        // Leaving raises no message box, and the list, selection, user name and password remain
        // those of slot 2 as loaded.
        QVERIFY(log.isEmpty());
        QCOMPARE(items(), itemsBefore);
        QCOMPARE(locations()->currentIndex(), 1);
        QCOMPARE(userName(), u"user2"_s);
        QCOMPARE(DataPassDriver::password(), u"pass2"_s);
    }

    // The first opening unchecks the hide box and leaves half a repeat typed. The second opening
    // must show neither, so the editor's state is rebuilt each time it opens.
    void eachOpeningStartsFresh()
    {
        open();
        withEditor([](AddItem* editor) {
            QTest::mouseClick(editorControl<QCheckBox>(editor, u"Check1"_s), Qt::LeftButton);
            type(editorBox(editor, u"Text4"_s), u"half-typed"_s);
            editor->reject();
        });
        bool hidden = false;
        QString repeat = u"not seen"_s;
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        withEditor([&](AddItem* editor) {
            hidden = editorControl<QCheckBox>(editor, u"Check1"_s)->isChecked();
            repeat = editorBox(editor, u"Text4"_s)->text();
            mode = editorBox(editor, u"Text3"_s)->echoMode();
            editor->reject();
        });
        QVERIFY(hidden);
        QCOMPARE(repeat, QString());
        QCOMPARE(mode, QLineEdit::Password);
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        // Positions are in twips and the test divides each value by 15, so Label1 at (360, 120,
        // 3735, 255) is expected at (24, 8, 249, 17) pixels.
        QTest::newRow("Label1") << u"Label1"_s << u"Местоположение на акаунта /линк/ :"_s << QRect(360, 120, 3735, 255);
        QTest::newRow("Text1") << u"Text1"_s << QString() << QRect(360, 360, 3735, 285);
        QTest::newRow("Label2") << u"Label2"_s << u"Потребителско име :"_s << QRect(240, 960, 3735, 255);
        QTest::newRow("Text2") << u"Text2"_s << QString() << QRect(240, 1200, 3735, 285);
        QTest::newRow("Label3") << u"Label3"_s << u"Парола :"_s << QRect(240, 1680, 3735, 255);
        QTest::newRow("Text3") << u"Text3"_s << QString() << QRect(240, 1920, 3735, 285);
        QTest::newRow("Label4") << u"Label4"_s << u"Повтори паролата :"_s << QRect(240, 2400, 3735, 255);
        QTest::newRow("Text4") << u"Text4"_s << QString() << QRect(240, 2640, 3735, 285);
        QTest::newRow("Check1") << u"Check1"_s << u"Скрий паролата"_s << QRect(240, 3000, 1695, 315);
        QTest::newRow("Command1") << u"Command1"_s << u"Ok"_s << QRect(4200, 2400, 1575, 375);
        QTest::newRow("Command2") << u"Command2"_s << u"Отказ"_s << QRect(4200, 2880, 1575, 375);
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        open();
        QRect geometry;
        QString text;
        withEditor([&](AddItem* editor) {
            // A control that cannot be found by name leaves geometry as a null rectangle, which
            // fails the comparison below.
            if (QWidget* widget = editorControl(editor, name)) {
                geometry = widget->geometry();
                // Only labels and buttons carry a caption. For text boxes, text stays null, which
                // matches their null caption in the table.
                if (auto* label = qobject_cast<QLabel*>(widget))
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    text = button->text();
            }
            editor->reject();
        });
        // Integer division by 15, so a 285-twip height becomes 19 pixels.
        QCOMPARE(geometry, QRect(twips.left() / 15, twips.top() / 15, twips.width() / 15, twips.height() / 15));
        QCOMPARE(text, caption);
    }

    void design()
    {
        open();
        Qt::WindowFlags flags;
        bool fixed = false;
        bool okIsDefault = false;
        QColor location, password, repeat;
        QStringList order;
        withEditor([&](AddItem* editor) {
            flags = editor->windowFlags();
            fixed = editor->minimumSize() == editor->maximumSize();
            okIsDefault = editorControl<QPushButton>(editor, u"Command1"_s)->isDefault();
            const auto colour = [editor](const QString& name) {
                const QWidget* widget = editorControl(editor, name);
                return widget->palette().color(widget->foregroundRole());
            };
            location = colour(u"Text1"_s);
            password = colour(u"Label3"_s);
            repeat = colour(u"Label4"_s);
            // The tab walk needs the editor to be active. If it never becomes active, order stays
            // empty and the comparison below fails.
            if (!QTest::qWaitForWindowActive(editor)) {
                editor->reject();
                return;
            }
            // Eight presses visit the seven controls and return to Text1, which shows that the
            // order wraps; the loop also stops early if focus is lost.
            for (int i = 0; i < 8 && QApplication::focusWidget(); ++i) {
                order.append(QApplication::focusWidget()->objectName());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            editor->reject();
        });
        // The editor offers neither minimize nor maximize, and its equal minimum and maximum sizes
        // keep it at a fixed size.
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(fixed);
        QVERIFY(okIsDefault);
        QCOMPARE(location, QColor(0, 0, 255));
        QCOMPARE(password, QColor(255, 0, 0));
        QCOMPARE(repeat, QColor(255, 0, 0));
        QCOMPARE(order,
                 (QStringList {u"Text1"_s,
                               u"Text2"_s,
                               u"Text3"_s,
                               u"Text4"_s,
                               u"Check1"_s,
                               u"Command1"_s,
                               u"Command2"_s,
                               u"Text1"_s}));
    }

    void screenshot()
    {
        open(u"тайна"_s);
        bool saved = false;
        QStringList clipped;
        QSize size;
        withEditor([&](AddItem* editor) {
            // Any caption that clippedCaptions reports makes the empty-string comparison below
            // fail.
            clipped = clippedCaptions(editor);
            size = editor->size();
            // The repeat box is filled so the image shows both password boxes masked, since the
            // hide box starts checked.
            type(editorBox(editor, u"Text4"_s), u"тайна"_s);
            // The directory comes from the RAVLEN_SCREENSHOT_DIR build definition and is created
            // if it is missing; saved is true only if both the directory step and the save
            // succeed.
            saved = QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR))
                && editor->grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/AddItem.png"_s);
            editor->reject();
        });
        QVERIFY(saved);
        QCOMPARE(clipped.join(u","_s), QString());
        QCOMPARE(size, QSize(389, 225));
    }
};

// Generates the main function that creates the application and runs each private slot as a test.
QTEST_MAIN(TestAddItem)
#include "tst_additem.moc"
