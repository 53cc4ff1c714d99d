#pragma once

#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "storage/TextFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

// Drives the new-user dialog from the login window's "Нов", as the user does.
namespace NewUserDialogDriver {

inline QLabel* nameLabel(QWidget* window)
{
    return control<QLabel>(window, "nameLabel");
}

inline QLineEdit* nameEdit(QWidget* window)
{
    return control<QLineEdit>(window, "nameEdit");
}

inline QPushButton* okButton(QWidget* window)
{
    return control<QPushButton>(window, "okButton");
}

inline QPushButton* cancelButton(QWidget* window)
{
    return control<QPushButton>(window, "cancelButton");
}

// The controls in the order Tab visits them.
inline QList<QWidget*> tabOrder(QWidget* window)
{
    return {nameEdit(window), okButton(window), cancelButton(window)};
}

// Presses "Нов" in the login window and lets fn work the new-user dialog.
inline void newUser(std::function<void(NewUserDialog*)> fn)
{
    whenModal<NewUserDialog>([fn = std::move(fn)](NewUserDialog* window) {
        // A failing check returns early; the window must close all the same.
        const auto closer = qScopeGuard([] {
            if (auto* open = shownWindow<NewUserDialog>())
                open->reject();
        });
        fn(window);
    });
    LoginWindow::instance().show();
    QTest::mouseClick(LoginDriver::newUserButton(), Qt::LeftButton);
    QVERIFY(!isShown<NewUserDialog>());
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

} // namespace NewUserDialogDriver
