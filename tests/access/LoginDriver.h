#pragma once

#include "access/Login.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Drives the login window as the user does: by its controls, found by their names.
namespace LoginDriver {

inline QComboBox* userList()
{
    return Login::get().findChild<QComboBox*>(QStringLiteral("User"));
}

inline QLineEdit* passwordBox()
{
    return Login::get().findChild<QLineEdit*>(QStringLiteral("Text1"));
}

inline QCheckBox* showTyping()
{
    return Login::get().findChild<QCheckBox*>(QStringLiteral("Check1"));
}

inline QPushButton* button(const QString& name)
{
    return Login::get().findChild<QPushButton*>(name);
}

inline QPushButton* enterButton()
{
    return button(QStringLiteral("Command1"));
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

// Types any text, Cyrillic included, one key press per character.
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

inline void typePassword(const QString& password)
{
    passwordBox()->clear();
    typeText(passwordBox(), password);
}

// Shows the login window, picks the user, types the password and presses "Влез".
inline void logIn(const QString& name, const QString& password)
{
    Login::get().show();
    pick(name);
    typePassword(password);
    QTest::mouseClick(enterButton(), Qt::LeftButton);
}

} // namespace LoginDriver
