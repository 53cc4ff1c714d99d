/*
 * Helpers that drive the vault window the way a user does. Each accessor finds one control by
 * object name under VaultWindow::instance(), and press, choose, pick and retype act on those
 * controls with simulated mouse clicks, keys and action triggers. tabOrder() gives the sequence
 * the tab-order test expects, and clippedCaptions() lists the controls whose text is wider than
 * the room their style gives it.
 */
#pragma once

#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultFixture.h"

#include "editor/VaultWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

// Drives the vault window as the user does: by its controls.
namespace VaultWindowDriver {

// findChild searches all descendants for the given type and object name; it returns nullptr when
// nothing matches, and the accessors pass that on without checking.
template<typename T = QWidget>
T* control(const QString& name)
{
    return VaultWindow::instance().findChild<T*>(name);
}

inline QGroupBox* entryGroup()
{
    return control<QGroupBox>(QStringLiteral("entryGroup"));
}
inline QLabel* locationLabel()
{
    return control<QLabel>(QStringLiteral("locationLabel"));
}
inline QComboBox* locationList()
{
    return control<QComboBox>(QStringLiteral("locationList"));
}
inline QLabel* userNameLabel()
{
    return control<QLabel>(QStringLiteral("userNameLabel"));
}
inline QLineEdit* userNameEdit()
{
    return control<QLineEdit>(QStringLiteral("userNameEdit"));
}
inline QLabel* passwordLabel()
{
    return control<QLabel>(QStringLiteral("passwordLabel"));
}
inline QLineEdit* passwordEdit()
{
    return control<QLineEdit>(QStringLiteral("passwordEdit"));
}
inline QPushButton* openLocationButton()
{
    return control<QPushButton>(QStringLiteral("openLocationButton"));
}
inline QPushButton* copyUserNameButton()
{
    return control<QPushButton>(QStringLiteral("copyUserNameButton"));
}
inline QPushButton* copyPasswordButton()
{
    return control<QPushButton>(QStringLiteral("copyPasswordButton"));
}
inline QPushButton* editEntryButton()
{
    return control<QPushButton>(QStringLiteral("editEntryButton"));
}
inline QLabel* slotLabel()
{
    return control<QLabel>(QStringLiteral("slotLabel"));
}
inline QPushButton* saveButton()
{
    return control<QPushButton>(QStringLiteral("saveButton"));
}
inline QPushButton* closeButton()
{
    return control<QPushButton>(QStringLiteral("closeButton"));
}
inline QMenu* fileMenu()
{
    return control<QMenu>(QStringLiteral("fileMenu"));
}
inline QMenu* settingsMenu()
{
    return control<QMenu>(QStringLiteral("settingsMenu"));
}
inline QAction* editAction()
{
    return control<QAction>(QStringLiteral("editAction"));
}
inline QAction* saveAction()
{
    return control<QAction>(QStringLiteral("saveAction"));
}
inline QAction* aboutAction()
{
    return control<QAction>(QStringLiteral("aboutAction"));
}
inline QAction* closeAction()
{
    return control<QAction>(QStringLiteral("closeAction"));
}
inline QAction* changePasswordAction()
{
    return control<QAction>(QStringLiteral("changePasswordAction"));
}

// The controls in the order Tab visits them.
inline QList<QWidget*> tabOrder()
{
    // tst_taborder presses Tab once for each control in this list and expects the focus to wrap
    // from passwordEdit back to editEntryButton, so this order must match the window's.
    return {editEntryButton(),
            saveButton(),
            closeButton(),
            copyPasswordButton(),
            copyUserNameButton(),
            openLocationButton(),
            locationList(),
            userNameEdit(),
            passwordEdit()};
}

inline QString slotCaption()
{
    return slotLabel()->text();
}
inline QString userName()
{
    return userNameEdit()->text();
}
inline QString password()
{
    return passwordEdit()->text();
}

inline void press(QAbstractButton* button)
{
    // A real mouse click at the button's centre is ignored by a disabled button, as it is for a
    // user.
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void choose(QAction* menuItem)
{
    menuItem->trigger();
}

// Picks slot `number` (1 to 20) from the open list with the mouse, as a user does; picking the selected
// item again is a pick too.
inline void pick(int number)
{
    QComboBox* list = locationList();
    list->showPopup();
    QAbstractItemView* view = list->view();
    QTRY_VERIFY(view->isVisible());
    // Slot numbers start at 1 and rows at 0: pick(1) takes row 0 and pick(20) takes row 19.
    const QModelIndex index = view->model()->index(number - 1, list->modelColumn());
    // The row is scrolled into view first, so its visual rectangle lies inside the popup's
    // viewport; a lower row might otherwise lie outside the visible part.
    view->scrollTo(index);
    const QPoint point = view->visualRect(index).center();
    // The popup takes a release only after a press inside it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, point);
    // Waiting for the popup to close makes sure the pick has taken effect before the caller reads
    // the window.
    QTRY_VERIFY(!view->isVisible());
}

inline QStringList items()
{
    QStringList result;
    // The texts are read in list order, so the index in the result is the slot number minus one.
    for (int i = 0; i < locationList()->count(); ++i)
        result.append(locationList()->itemText(i));
    return result;
}

inline void retype(QLineEdit* box, const QString& text)
{
    // The old text is removed with a key press instead of setText(), so the box reacts to the
    // change as it does to a user's edit.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

// The controls of a window whose caption does not fit in the room their style leaves for it.
inline QStringList clippedCaptions(QWidget* window)
{
    QStringList clipped;
    // room is the width of the contents rectangle the style gives for the button's text, worked
    // out from the button's own state and caption.
    const auto room = [](const QAbstractButton* button, QStyle::SubElement element) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(element, &option, button).width();
    };
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // A label's text is measured as one line against its contents rectangle.
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->contentsRect().width())
            clipped.append(label->objectName());
    }
    for (const QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->fontMetrics().horizontalAdvance(button->text()) > room(button, QStyle::SE_PushButtonContents))
            clipped.append(button->objectName());
    }
    for (const QCheckBox* box : window->findChildren<QCheckBox*>()) {
        // For a check box, the room is what SE_CheckBoxContents leaves beside the indicator.
        if (box->fontMetrics().horizontalAdvance(box->text()) > room(box, QStyle::SE_CheckBoxContents))
            clipped.append(box->objectName());
    }
    // Object names are returned, so a clipped control without a name shows up as an empty string.
    return clipped;
}

} // namespace VaultWindowDriver
