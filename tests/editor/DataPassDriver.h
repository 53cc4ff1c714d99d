#pragma once

#include "GuiTest.h"
#include "TestFolder.h"

#include "editor/AddItem.h"
#include "editor/DataPass.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

// Drives the data window and the entry editor as the user does: by their controls, found by name.
namespace DataPassDriver {

template<typename T = QWidget>
T* control(const QString& name)
{
    return DataPass::get().findChild<T*>(name);
}

// Writes the work file as the login check leaves it and opens the data window on it.
inline void openWindow(TestFolder& folder, const VaultText& vault)
{
    folder.writeWorkVault(vault);
    DataPass& window = DataPass::get();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

inline QComboBox* locations()
{
    return control<QComboBox>(QStringLiteral("Text1"));
}

inline QString label4()
{
    return control<QLabel>(QStringLiteral("Label4"))->text();
}

inline QString userName()
{
    return control<QLineEdit>(QStringLiteral("Text2"))->text();
}

inline QString password()
{
    return control<QLineEdit>(QStringLiteral("Text3"))->text();
}

inline void press(const QString& button)
{
    QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
}

inline void choose(const QString& menuItem)
{
    control<QAction>(menuItem)->trigger();
}

// Picks slot `number` (1 to 20) from the open list with the mouse, as a user does; picking the selected
// item again is a pick too.
inline void pick(int number)
{
    QComboBox* list = locations();
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex index = view->model()->index(number - 1, list->modelColumn());
    view->scrollTo(index);
    const QPoint point = view->visualRect(index).center();
    // The popup takes a release only after a press inside it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, point);
    QTRY_VERIFY(!view->isVisible());
}

inline QStringList items()
{
    QStringList result;
    for (int i = 0; i < locations()->count(); ++i)
        result.append(locations()->itemText(i));
    return result;
}

// The entry editor's controls.
template<typename T = QWidget>
T* editorControl(AddItem* editor, const QString& name)
{
    return editor->findChild<T*>(name);
}

inline QLineEdit* editorBox(AddItem* editor, const QString& name)
{
    return editorControl<QLineEdit>(editor, name);
}

// Types text key by key; unlike QTest::keyClicks it takes any letter, Cyrillic included.
inline void type(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

inline void retype(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    type(box, text);
}

// What an entry editor showed when it appeared.
struct EditorSeen
{
    QString caption;
    QString location;
    QString userName;
    QString password;
    bool dataWindowVisible = true;
};

// Answers the next entry editor: notes what it shows, optionally fills it, then confirms or cancels.
inline void answerEditor(EditorSeen* seen, const QString& newLocation, bool confirm)
{
    whenModal<AddItem>([=](AddItem* editor) {
        seen->caption = editor->windowTitle();
        seen->location = editorBox(editor, QStringLiteral("Text1"))->text();
        seen->userName = editorBox(editor, QStringLiteral("Text2"))->text();
        seen->password = editorBox(editor, QStringLiteral("Text3"))->text();
        seen->dataWindowVisible = DataPass::get().isVisible();
        if (!newLocation.isNull())
            retype(editorBox(editor, QStringLiteral("Text1")), newLocation);
        retype(editorBox(editor, QStringLiteral("Text4")), editorBox(editor, QStringLiteral("Text3"))->text());
        const QString button = confirm ? QStringLiteral("Command1") : QStringLiteral("Command2");
        QTest::mouseClick(editorControl<QPushButton>(editor, button), Qt::LeftButton);
    });
}

// The controls of a window whose caption does not fit in the room their style leaves for it.
inline QStringList clippedCaptions(QWidget* window)
{
    QStringList clipped;
    const auto room = [](const QAbstractButton* button, QStyle::SubElement element) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(element, &option, button).width();
    };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            clipped.append(label->objectName());
    }
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->fontMetrics().horizontalAdvance(button->text()) > room(button, QStyle::SE_PushButtonContents))
            clipped.append(button->objectName());
    }
    for (const QCheckBox* box : window->findChildren<QCheckBox*>()) {
        if (box->fontMetrics().horizontalAdvance(box->text()) > room(box, QStyle::SE_CheckBoxContents))
            clipped.append(box->objectName());
    }
    return clipped;
}

} // namespace DataPassDriver
