#pragma once

#include "GuiTest.h"

#include "access/LoginWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Drives the login window as the user does: by its controls.
namespace LoginDriver {

inline QComboBox* userList()
{
    return control<QComboBox>(&LoginWindow::instance(), "userList");
}

inline QLineEdit* passwordEdit()
{
    return control<QLineEdit>(&LoginWindow::instance(), "passwordEdit");
}

inline QCheckBox* showPasswordCheck()
{
    return control<QCheckBox>(&LoginWindow::instance(), "showPasswordCheck");
}

inline QPushButton* enterButton()
{
    return control<QPushButton>(&LoginWindow::instance(), "enterButton");
}

inline QPushButton* newUserButton()
{
    return control<QPushButton>(&LoginWindow::instance(), "newUserButton");
}

inline QPushButton* closeButton()
{
    return control<QPushButton>(&LoginWindow::instance(), "closeButton");
}

inline QLabel* userPicture()
{
    return control<QLabel>(&LoginWindow::instance(), "userPicture");
}

inline QLabel* keyPicture()
{
    return control<QLabel>(&LoginWindow::instance(), "keyPicture");
}

// The controls in the order Tab visits them.
inline QList<QWidget*> tabOrder()
{
    return {userList(), passwordEdit(), showPasswordCheck(), enterButton(), newUserButton(), closeButton()};
}

inline QStringList entries()
{
    QStringList items;
    for (int i = 0; i < userList()->count(); ++i)
        items.append(userList()->itemText(i));
    return items;
}

// Picks an entry with the keyboard, the way a user walks the closed list.
inline void pick(int index)
{
    QComboBox* list = userList();
    while (list->currentIndex() < index)
        QTest::keyClick(list, Qt::Key_Down);
    while (list->currentIndex() > index)
        QTest::keyClick(list, Qt::Key_Up);
}

inline void pick(const QString& name)
{
    pick(userList()->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

inline void typePassword(const QString& password)
{
    passwordEdit()->clear();
    typeText(passwordEdit(), password);
}

// Shows the login window, picks the user, types the password and presses "Влез".
inline void logIn(const QString& name, const QString& password)
{
    LoginWindow::instance().show();
    pick(name);
    typePassword(password);
    QTest::mouseClick(enterButton(), Qt::LeftButton);
}

} // namespace LoginDriver
