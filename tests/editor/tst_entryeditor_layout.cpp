/*
 * Measures the look of the entry editor opened from the data window. open shows the editor for the
 * first entry, withEditor hands it over, and each slot records what it needs before rejecting it.
 * layout compares every control's pixel geometry and caption with a twip table, and design checks
 * the window flags, fixed size, default button, colours and tab order. screenshot saves a picture
 * of the editor while checking that no caption is clipped and that the size is 389 by 225.
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "app/Appearance.h"

#include <QDir>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace VaultWindowDriver;
using namespace EntryEditorDriver;

// The entry editor's look: its layout, the design and a screenshot.
class TestEntryEditorLayout : public WindowSuite
{
    Q_OBJECT

    void open(const QString& password = u"pass1"_s) { openWithFirstPassword(*m_folder, password); }

private slots:
    // layout divides these twips by 15: the Ok button's QRect(4200, 2400, 1575, 375) must land at
    // QRect(280, 160, 105, 25) pixels.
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
    void layout()
    {
        QFETCH(ControlOf, control);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        open();
        QRect geometry;
        QString text;
        withEditor([&](EntryEditor* editor) {
            // Only labels and buttons have a caption to read, so edit rows keep a null text to
            // match their QString() caption. A control that is not found leaves an empty geometry
            // that fails.
            if (QWidget* widget = control(editor)) {
                geometry = widget->geometry();
                if (auto* label = qobject_cast<QLabel*>(widget))
                    text = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                    text = button->text();
            }
            editor->reject();
        });
        // Every twip value in the table divides by 15 exactly, so the integer division loses
        // nothing.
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
        QStringList expectedOrder;
        withEditor([&](EntryEditor* editor) {
            flags = editor->windowFlags();
            fixed = editor->minimumSize() == editor->maximumSize();
            okIsDefault = okButton(editor)->isDefault();
            const auto colour = [](const QWidget* widget) { return widget->palette().color(widget->foregroundRole()); };
            location = colour(locationEdit(editor));
            password = colour(passwordLabel(editor));
            repeat = colour(repeatLabel(editor));
            // Tab moves focus only inside the active window, so the walk waits for activation. If
            // activation never comes, the walk is skipped and the order check fails.
            if (!QTest::qWaitForWindowActive(editor)) {
                editor->reject();
                return;
            }
            // Round the window to the first control again.
            const QList<QWidget*> tabs = tabOrder(editor);
            // Appending the first control again makes one full round end where it began.
            expectedOrder = objectNames(tabs + QList {tabs.first()});
            // The walk stops early if focus is lost, so the recorded order comes out short instead
            // of touching a null widget.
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

    // With тайна as the stored password and typed again into the repeat box, both password boxes
    // carry masked text in the picture.
    void screenshot()
    {
        open(u"тайна"_s);
        bool saved = false;
        QStringList clipped;
        QSize size;
        withEditor([&](EntryEditor* editor) {
            // Read before anything is typed, while the editor shows only what it opened with.
            clipped = clippedCaptions(editor);
            size = editor->size();
            typeText(repeatEdit(editor), u"тайна"_s);
            // mkpath creates the folder named at build time by RAVLEN_SCREENSHOT_DIR before the
            // grab is saved into it. saved is true only when both steps succeed.
            saved = QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR))
                && editor->grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/EntryEditor.png"_s);
            editor->reject();
        });
        QVERIFY(saved);
        // Joined with commas, so a failure lists the clipped captions in one readable string.
        QCOMPARE(clipped.join(u","_s), QString());
        QCOMPARE(size, QSize(389, 225));
    }
};

// QTEST_MAIN supplies main and runs the private slots; the .moc include is needed for the Q_OBJECT
// class defined here.
QTEST_MAIN(TestEntryEditorLayout)
#include "tst_entryeditor_layout.moc"
