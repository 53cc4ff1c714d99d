/*
 * Test helpers that reach the singleton vault window's controls by object name through
 * control<T>() and act on them with QTest mouse and key events, as a user would. Each accessor
 * looks its control up again on every call, so it follows whatever window VaultWindow::instance()
 * returns at that moment. The action helpers are built on those accessors.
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
#include <QTest>

// Drives the vault window as the user does: by its controls.
namespace VaultWindowDriver {

inline QGroupBox* entryGroup()
{
    return control<QGroupBox>(&VaultWindow::instance(), "entryGroup");
}
inline QLabel* locationLabel()
{
    return control<QLabel>(&VaultWindow::instance(), "locationLabel");
}
inline QComboBox* locationList()
{
    return control<QComboBox>(&VaultWindow::instance(), "locationList");
}
inline QLabel* userNameLabel()
{
    return control<QLabel>(&VaultWindow::instance(), "userNameLabel");
}
inline QLineEdit* userNameEdit()
{
    return control<QLineEdit>(&VaultWindow::instance(), "userNameEdit");
}
inline QLabel* passwordLabel()
{
    return control<QLabel>(&VaultWindow::instance(), "passwordLabel");
}
inline QLineEdit* passwordEdit()
{
    return control<QLineEdit>(&VaultWindow::instance(), "passwordEdit");
}
inline QPushButton* openLocationButton()
{
    return control<QPushButton>(&VaultWindow::instance(), "openLocationButton");
}
inline QPushButton* copyUserNameButton()
{
    return control<QPushButton>(&VaultWindow::instance(), "copyUserNameButton");
}
inline QPushButton* copyPasswordButton()
{
    return control<QPushButton>(&VaultWindow::instance(), "copyPasswordButton");
}
inline QPushButton* editEntryButton()
{
    return control<QPushButton>(&VaultWindow::instance(), "editEntryButton");
}
inline QLabel* slotLabel()
{
    return control<QLabel>(&VaultWindow::instance(), "slotLabel");
}
inline QPushButton* saveButton()
{
    return control<QPushButton>(&VaultWindow::instance(), "saveButton");
}
inline QPushButton* closeButton()
{
    return control<QPushButton>(&VaultWindow::instance(), "closeButton");
}
inline QMenu* fileMenu()
{
    return control<QMenu>(&VaultWindow::instance(), "fileMenu");
}
inline QMenu* settingsMenu()
{
    return control<QMenu>(&VaultWindow::instance(), "settingsMenu");
}
inline QAction* editAction()
{
    return control<QAction>(&VaultWindow::instance(), "editAction");
}
inline QAction* saveAction()
{
    return control<QAction>(&VaultWindow::instance(), "saveAction");
}
inline QAction* aboutAction()
{
    return control<QAction>(&VaultWindow::instance(), "aboutAction");
}
inline QAction* closeAction()
{
    return control<QAction>(&VaultWindow::instance(), "closeAction");
}
inline QAction* changePasswordAction()
{
    return control<QAction>(&VaultWindow::instance(), "changePasswordAction");
}

// The controls in the order Tab visits them.
inline QList<QWidget*> tabOrder()
{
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

// Clicks at the button's centre and goes through its mouse handling instead of calling click().
inline void press(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void choose(QAction* menuItem)
{
    // trigger() fires the action directly, without opening its menu.
    menuItem->trigger();
}

// Picks slot `number` (1 to 20) from the open list with the mouse, as a user does; picking the selected
// item again is a pick too.
inline void pick(int number)
{
    // number is 1-based: pick(1) targets model row 0 in the list's model column.
    QComboBox* list = locationList();
    list->showPopup();
    QAbstractItemView* view = list->view();
    // QTRY_VERIFY retries until the popup's view is shown or the timeout passes.
    QTRY_VERIFY(view->isVisible());
    const QModelIndex index = view->model()->index(number - 1, list->modelColumn());
    // Scrolling first keeps the item's rectangle inside the viewport when the list is longer than
    // the popup.
    view->scrollTo(index);
    const QPoint point = view->visualRect(index).center();
    // The popup takes a release only after a press inside it.
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, point);
    // The list closes its popup after a pick, so waiting until it is hidden confirms the click
    // landed on an item.
    QTRY_VERIFY(!view->isVisible());
}

inline QStringList items()
{
    QStringList result;
    // Texts are read in index order, so items()[0] is the text of slot 1.
    for (int i = 0; i < locationList()->count(); ++i)
        result.append(locationList()->itemText(i));
    return result;
}

inline void retype(QLineEdit* box, const QString& text)
{
    // Select-all followed by Delete clears the box through key events, so the edit's own handlers
    // see the change before the new text is typed; an empty text leaves the box empty.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

} // namespace VaultWindowDriver
