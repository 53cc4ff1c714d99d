#pragma once

#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/Login.h"
#include "access/NewUser.h"
#include "storage/TextFile.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

// Drives the new-user window from the login window's "Нов", as the user does.
namespace NewUserDriver {

inline QLineEdit* nameBox(QWidget* window)
{
    return window->findChild<QLineEdit*>(QStringLiteral("Text1"));
}

inline QPushButton* okButton(QWidget* window)
{
    return window->findChild<QPushButton*>(QStringLiteral("Command1"));
}

inline QPushButton* cancelButton(QWidget* window)
{
    return window->findChild<QPushButton*>(QStringLiteral("Command2"));
}

// Presses "Нов" in the login window and lets fn work the new-user window.
inline void newUser(std::function<void(NewUser*)> fn)
{
    whenModal<NewUser>([fn = std::move(fn)](NewUser* window) {
        // A failing check returns early; the window must close all the same.
        const auto closer = qScopeGuard([] {
            if (NewUser::isLoaded())
                NewUser::loaded()->unload();
        });
        fn(window);
    });
    Login::get().show();
    QTest::mouseClick(LoginDriver::button(QStringLiteral("NewUsers")), Qt::LeftButton);
    QVERIFY(!NewUser::isLoaded());
}

// The list file as the program writes it: the count, the entries, one empty field.
inline QByteArray listFile(const QString& count, const QStringList& entries)
{
    FieldWriter writer;
    writer.writeField(count);
    for (const QString& entry : entries)
        writer.writeField(entry);
    writer.writeField(QString());
    return writer.data();
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

inline QStringList usersFolderEntries(const TestFolder& folder)
{
    return sorted(
        QDir(folder.folder().usersFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System));
}

} // namespace NewUserDriver
