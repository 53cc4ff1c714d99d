/*
 * Drives the entry editor from the data window with Qt Test: every slot first calls open to load
 * the first entry with a chosen stored password, then works the editor inside withEditor. Most
 * slots copy what they see into locals and check them only after the editor has closed. The
 * data-driven confirm table types into the four boxes, presses Ok, and then checks several
 * results: the warning, whether the editor stayed open, what the data window displays, and that
 * the work file's bytes are unchanged. Other slots cover Enter, the hide-password box, the three
 * ways out without Ok, a fresh start on each opening, and the layout and design measured in twips.
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include <QDir>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace VaultWindowDriver;
using namespace EntryEditorDriver;

// Registers Slot with Qt's meta-type system so confirm_data can declare a Slot column and confirm
// can QFETCH it.
Q_DECLARE_METATYPE(Slot)

namespace {

// The warning expected whenever Ok is pressed while the repeat box does not equal the password
// box.
const QString Mismatch = u"Повторете правилно паролата!"_s;

// Presses Cancel only while the shown entry editor is still this one, so a slot can end the same
// way whether Ok closed the editor or a refusal left it up, and no click lands on a closed window.
void closeIfOpen(EntryEditor* editor)
{
    if (shownWindow<EntryEditor>() == editor)
        QTest::mouseClick(cancelButton(editor), Qt::LeftButton);
}

} // namespace

// The entry editor: what it opens with, confirming and leaving it, hiding the passwords, its layout and
// design.
class TestEntryEditor : public WindowSuite
{
    Q_OBJECT

    [[nodiscard]] bool open(const QString& password = u"pass1"_s) { return openWithFirstPassword(*m_folder, password); }

private slots:
    // The editor must take what the data window displays, not what the work file holds. The
    // password shown for entry 4 is replaced on screen only, and the editor has to open with that
    // text, an empty repeat box, passwords hidden and the focus in the location box.
    void opensWithWhatTheDataWindowShows()
    {
        if (!open())
            return;
        pick(4);
        // Keeps the shown location and user name and changes only the displayed password, so the
        // check on the password box tells the display apart from the file.
        VaultWindow::instance().replaceSelectedEntry(
            {locationList()->currentText(), userName(), u"shown, not saved"_s});
        // Filled inside the editor and checked only after it has been rejected, so a failing check
        // cannot leave the modal editor open.
        QString caption, location, userName, password, repeat;
        bool hidden = false;
        QWidget* focus = nullptr;
        QWidget* first = nullptr;
        withEditor([&](EntryEditor* editor) {
            caption = editor->windowTitle();
            location = locationEdit(editor)->text();
            userName = userNameEdit(editor)->text();
            password = passwordEdit(editor)->text();
            repeat = repeatEdit(editor)->text();
            hidden = hidePasswordCheck(editor)->isChecked();
            focus = editor->focusWidget();
            first = locationEdit(editor);
            editor->reject();
        });
        // The caption carries the picked entry's number and the entry count, here 4 of 20.
        QCOMPARE(caption, u"Промяна да данни: Данни: 4 / 20"_s);
        QCOMPARE(location, u"site4"_s);
        QCOMPARE(userName, u"user4"_s);
        QCOMPARE(password, u"shown, not saved"_s);
        QCOMPARE(repeat, QString());
        QVERIFY(hidden);
        // Without this check, a null focus widget and a null location box would compare equal and
        // pass.
        QVERIFY(first);
        QCOMPARE(focus, first);
    }

    // A null string in a typed column means that box is left as it opened. u""_s is empty but not
    // null, so the "everything emptied" row really types over each box with nothing.
    void confirm_data()
    {
        QTest::addColumn<QString>("stored"); // slot 1's password
        QTest::addColumn<QString>("location"); // typed, or null for untouched
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("refusal"); // empty when accepted
        QTest::addColumn<Slot>("shown"); // what the data window shows after

        const QString untouched;
        // With the password box untouched it still holds pass1, and an empty repeat box does not
        // match it.
        QTest::newRow("repeat left empty") << u"pass1"_s << untouched << untouched << untouched << untouched << Mismatch
                                           << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        // The comparison is case sensitive: Secret against secret is refused.
        QTest::newRow("letter case differs") << u"pass1"_s << untouched << untouched << u"Secret"_s << u"secret"_s
                                             << Mismatch << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        // A stored empty password with an empty repeat box counts as a match and is accepted.
        QTest::newRow("empty password, nothing typed") << QString() << untouched << untouched << untouched << untouched
                                                       << QString() << Slot {u"site1"_s, u"user1"_s, QString()};
        QTest::newRow("all three changed")
            << u"pass1"_s << u"поща.бг"_s << u"Иван"_s << u"Нова-парола"_s << u"Нова-парола"_s << QString()
            << Slot {u"поща.бг"_s, u"Иван"_s, u"Нова-парола"_s};
        QTest::newRow("everything emptied")
            << u"pass1"_s << u""_s << u""_s << u""_s << u""_s << QString() << Slot {QString(), QString(), QString()};
        // Characters outside Windows-1251 are refused with a warning that quotes the character for
        // the location and the user name. The editor stays open and nothing reaches the display.
        QTest::newRow("location outside Windows-1251")
            << u"pass1"_s << u"東京.example"_s << untouched << u"pass1"_s << u"pass1"_s
            << u"Местоположението съдържа знака „東“, който Ravlen не може да запише. Въведеното в прозореца не е "
               u"загубено. Заменете го с друг знак и натиснете „Ok“ отново."_s
            << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        QTest::newRow("user name outside Windows-1251")
            << u"pass1"_s << untouched << u"ivan\u2603"_s << u"pass1"_s << u"pass1"_s
            << u"Потребителското име съдържа знака „\u2603“, който Ravlen не може да запише. Въведеното в "
               u"прозореца не е загубено. Заменете го с друг знак и натиснете „Ok“ отново."_s
            << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        // For the password the warning gives a 1-based position instead of the character: in ключā
        // the ā is the fifth character, hence number 5.
        QTest::newRow("password outside Windows-1251")
            << u"pass1"_s << untouched << untouched << u"ключ\u0101"_s << u"ключ\u0101"_s
            << u"Паролата съдържа знак, който Ravlen не може да запише (знак номер 5). Въведеното в прозореца не е "
               u"загубено. Махнете отметката „Скрий паролата“, за да го видите, и го заменете с друг знак."_s
            << Slot {u"site1"_s, u"user1"_s, u"pass1"_s};
        // Decomposed input is stored composed: и followed by the combining breve U+0306 becomes
        // the single letter й in both the location and the password.
        QTest::newRow("decomposed й stored as one letter")
            << u"pass1"_s << u"и\u0306.bg"_s << untouched << u"мо\u0438\u0306"_s << u"мо\u0438\u0306"_s << QString()
            << Slot {u"й.bg"_s, u"user1"_s, u"мой"_s};
        // The repeat box is compared after composition too, so a decomposed й matches the stored
        // precomposed one.
        QTest::newRow("stored й repeated as и and a breve")
            << u"мой"_s << untouched << untouched << untouched << u"мо\u0438\u0306"_s << QString()
            << Slot {u"site1"_s, u"user1"_s, u"мой"_s};
    }
    // Only non-null columns are typed, via retype, before Ok is clicked. A refusal that keeps the
    // editor up is then closed, and the data window and the work file are checked.
    void confirm()
    {
        QFETCH(QString, stored);
        QFETCH(QString, location);
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, refusal);
        QFETCH(Slot, shown);
        if (!open(stored))
            return;
        // Snapshot of the work file taken before editing, so the comparison further down proves
        // that Ok changes only the display.
        const QByteArray workFile = m_folder->workFileBytes();
        MessageLog log;
        bool stayedOpen = false;
        QString repeatAfterRefusal;
        withEditor([&](EntryEditor* editor) {
            const std::pair<QLineEdit*, QString> typing[] = {{locationEdit(editor), location},
                                                             {userNameEdit(editor), userName},
                                                             {passwordEdit(editor), password},
                                                             {repeatEdit(editor), repeat}};
            for (const auto& [box, text] : typing) {
                if (!text.isNull())
                    retype(box, text);
            }
            QTest::mouseClick(okButton(editor), Qt::LeftButton);
            // Counts as staying open only when the editor is still the shown entry editor and
            // still visible.
            stayedOpen = shownWindow<EntryEditor>() == editor && editor->isVisible();
            if (stayedOpen)
                repeatAfterRefusal = repeatEdit(editor)->text();
            closeIfOpen(editor);
        });

        // An accepted row must show no prompt at all; a refused row must show exactly its own
        // warning text.
        QCOMPARE(log.prompts(), refusal.isEmpty() ? QStringList() : QStringList {refusal});
        if (!refusal.isEmpty()) {
            QCOMPARE(log.last().title, u"Ravlen"_s);
            QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
            QVERIFY(stayedOpen);
            // An untouched repeat box had nothing typed into it, so it must still be empty.
            QCOMPARE(repeatAfterRefusal, repeat.isNull() ? QString() : repeat);
        }
        // The first entry stays selected after Ok, whether the change was accepted or refused.
        QCOMPARE(locationList()->currentIndex(), 0);
        QCOMPARE(locationList()->currentText(), shown.location);
        QCOMPARE(VaultWindowDriver::userName(), shown.userName);
        QCOMPARE(VaultWindowDriver::password(), shown.password);
        // Only the display changes; the work file waits for "Запиши".
        QCOMPARE(m_folder->workFileBytes(), workFile);
        // Every entry after the first must keep its own location, site2 up to siteN where N is
        // Vault::SlotCount. items().mid(1) skips the edited first entry.
        QStringList otherSites;
        for (int n = 2; n <= Vault::SlotCount; ++n)
            otherSites.append(u"site%1"_s.arg(n));
        QCOMPARE(items().mid(1), otherSites);
    }

    // Return in the repeat box acts as Ok. The password box already shows pass1, so typing pass1
    // again makes the two boxes match.
    void enterConfirms()
    {
        if (!open())
            return;
        withEditor([](EntryEditor* editor) {
            typeText(repeatEdit(editor), u"pass1"_s);
            QTest::keyClick(repeatEdit(editor), Qt::Key_Return);
            // Cleans up in case Return did not close the editor.
            closeIfOpen(editor);
        });
        QCOMPARE(VaultWindowDriver::password(), u"pass1"_s);
    }

    // One check box switches both the password and the repeat box: masked on opening, plain after
    // one click, masked again after a second.
    void theCheckBoxHidesAndShowsBothPasswords()
    {
        if (!open())
            return;
        QList<std::pair<QLineEdit::EchoMode, QLineEdit::EchoMode>> modes;
        withEditor([&](EntryEditor* editor) {
            QCheckBox* hide = hidePasswordCheck(editor);
            // Records the echo modes of the two boxes as one pair, once before the clicks and once
            // after each click.
            const auto note = [&] { modes.append({passwordEdit(editor)->echoMode(), repeatEdit(editor)->echoMode()}); };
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

    // Each row names one way out of the editor other than Ok: the Cancel button, the Escape key,
    // or closing the window.
    void leavingWithoutOkChangesNothing_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Отказ") << u"cancel"_s;
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("close box") << u"close"_s;
    }
    // All four boxes are changed before leaving, so any way out that kept the typing would show in
    // the list or in the second entry's fields.
    void leavingWithoutOkChangesNothing()
    {
        QFETCH(QString, way);
        if (!open())
            return;
        // Picking entry 2 makes the current index 1, the value checked below.
        pick(2);
        const QStringList itemsBefore = items();
        MessageLog log;
        withEditor([&](EntryEditor* editor) {
            retype(locationEdit(editor), u"changed"_s);
            retype(userNameEdit(editor), u"changed"_s);
            retype(passwordEdit(editor), u"changed"_s);
            retype(repeatEdit(editor), u"changed"_s);
            if (way == u"escape"_s)
                QTest::keyClick(editor, Qt::Key_Escape);
            else if (way == u"close"_s)
                editor->close();
            else
                QTest::mouseClick(cancelButton(editor), Qt::LeftButton);
            closeIfOpen(editor);
        });
        // Leaving without Ok must raise no message at all.
        QVERIFY(log.isEmpty());
        QCOMPARE(items(), itemsBefore);
        QCOMPARE(locationList()->currentIndex(), 1);
        QCOMPARE(userName(), u"user2"_s);
        QCOMPARE(VaultWindowDriver::password(), u"pass2"_s);
    }

    // Unchecking the hide box and half typing the repeat on one opening must not carry over. The
    // next opening starts hidden, with an empty repeat box and the password masked.
    void eachOpeningStartsFresh()
    {
        if (!open())
            return;
        withEditor([](EntryEditor* editor) {
            QTest::mouseClick(hidePasswordCheck(editor), Qt::LeftButton);
            typeText(repeatEdit(editor), u"half-typed"_s);
            editor->reject();
        });
        bool hidden = false;
        // Start values differ from the expected ones, so the checks fail if the second editor
        // never ran the lambda.
        QString repeat = u"not seen"_s;
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        withEditor([&](EntryEditor* editor) {
            hidden = hidePasswordCheck(editor)->isChecked();
            repeat = repeatEdit(editor)->text();
            mode = passwordEdit(editor)->echoMode();
            editor->reject();
        });
        QVERIFY(hidden);
        QCOMPARE(repeat, QString());
        QCOMPARE(mode, QLineEdit::Password);
    }

    // Expected positions are given in twips, and layout divides each by 15 (1440 twips per inch
    // over 96 pixels per inch). The location label's QRect(360, 120, 3735, 255), for example,
    // becomes QRect(24, 8, 249, 17) pixels.
    void layout_data()
    {
        QTest::addColumn<ControlOf>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        QTest::newRow("location label") << controlOf(EntryEditorDriver::locationLabel)
                                        << u"Местоположение на акаунта /линк/ :"_s << QRect(360, 120, 3735, 255);
        QTest::newRow("location edit") << controlOf(EntryEditorDriver::locationEdit) << QString()
                                       << QRect(360, 360, 3735, 285);
        QTest::newRow("user name label") << controlOf(EntryEditorDriver::userNameLabel) << u"Потребителско име :"_s
                                         << QRect(240, 960, 3735, 255);
        QTest::newRow("user name edit") << controlOf(EntryEditorDriver::userNameEdit) << QString()
                                        << QRect(240, 1200, 3735, 285);
        QTest::newRow("password label") << controlOf(EntryEditorDriver::passwordLabel) << u"Парола :"_s
                                        << QRect(240, 1680, 3735, 255);
        QTest::newRow("password edit") << controlOf(EntryEditorDriver::passwordEdit) << QString()
                                       << QRect(240, 1920, 3735, 285);
        QTest::newRow("repeat label") << controlOf(EntryEditorDriver::repeatLabel) << u"Повтори паролата :"_s
                                      << QRect(240, 2400, 3735, 255);
        QTest::newRow("repeat edit") << controlOf(EntryEditorDriver::repeatEdit) << QString()
                                     << QRect(240, 2640, 3735, 285);
        QTest::newRow("hide password check")
            << controlOf(EntryEditorDriver::hidePasswordCheck) << u"Скрий паролата"_s << QRect(240, 3000, 1695, 315);
        QTest::newRow("ok button") << controlOf(EntryEditorDriver::okButton) << u"Ok"_s << QRect(4200, 2400, 1575, 375);
        QTest::newRow("cancel button") << controlOf(EntryEditorDriver::cancelButton) << u"Отказ"_s
                                       << QRect(4200, 2880, 1575, 375);
    }
    // The getter from the row finds the widget, and its caption is read from a QLabel or a
    // QAbstractButton. Edit rows therefore leave the text null and compare it with QString().
    void layout()
    {
        QFETCH(ControlOf, control);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        if (!open())
            return;
        QRect geometry;
        QString text;
        withEditor([&](EntryEditor* editor) {
            // A null widget leaves geometry as an empty QRect, which fails the comparison instead
            // of crashing.
            if (QWidget* widget = control(editor)) {
                geometry = widget->geometry();
                if (auto* label = qobject_cast<QLabel*>(widget))
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    text = button->text();
            }
            editor->reject();
        });
        // Integer division, but every twip value in the table is a multiple of 15, so nothing is
        // rounded away.
        QCOMPARE(geometry, QRect(twips.left() / 15, twips.top() / 15, twips.width() / 15, twips.height() / 15));
        QCOMPARE(text, caption);
    }

    // The window must have no minimise or maximise buttons and a fixed size, with Ok as the
    // default button. The location box must be blue, the password and repeat labels red, and Tab
    // must walk every control and come back to the first.
    void design()
    {
        if (!open())
            return;
        Qt::WindowFlags flags;
        bool fixed = false;
        bool okIsDefault = false;
        QColor location, password, repeat;
        QStringList order;
        QStringList expectedOrder;
        withEditor([&](EntryEditor* editor) {
            flags = editor->windowFlags();
            fixed = editor->minimumSize() == editor->maximumSize();
            okIsDefault = okButton(editor)->isDefault();
            // Reads the colour of the palette role that the widget paints its text with.
            const auto colour = [](const QWidget* widget) { return widget->palette().color(widget->foregroundRole()); };
            location = colour(locationEdit(editor));
            password = colour(passwordLabel(editor));
            repeat = colour(repeatLabel(editor));
            // Key presses move focus only in the active window. If the editor never becomes
            // active, the tab walk is skipped and the order check fails on an empty list.
            if (!QTest::qWaitForWindowActive(editor)) {
                editor->reject();
                return;
            }
            // Round the window to the first control again.
            const QList<QWidget*> tabs = tabOrder(editor);
            // The tab order plus its first control again, so one walk round the window ends where
            // it began.
            expectedOrder = objectNames(tabs + QList {tabs.first()});
            // Takes one step per expected name and stops early if no widget has focus, so a lost
            // focus shortens the recorded list instead of dereferencing null.
            for (int i = 0; i < expectedOrder.size() && QApplication::focusWidget(); ++i) {
                order.append(objectNames({QApplication::focusWidget()}));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            editor->reject();
        });
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QVERIFY(fixed);
        QVERIFY(okIsDefault);
        QCOMPARE(location, QColor(0, 0, 255));
        QCOMPARE(password, QColor(255, 0, 0));
        QCOMPARE(repeat, QColor(255, 0, 0));
        QCOMPARE(order, expectedOrder);
    }
};

QTEST_MAIN(TestEntryEditor)
#include "tst_entryeditor.moc"
