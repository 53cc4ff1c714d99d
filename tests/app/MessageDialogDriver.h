#pragma once

#include <QDialog>
#include <QLabel>
#include <QTextEdit>

// Reads the program's message box by its controls.
namespace MessageDialogDriver {

inline QTextEdit* promptEdit(QDialog* box)
{
    return box->findChild<QTextEdit*>(QStringLiteral("prompt"));
}

inline QLabel* iconLabel(QDialog* box)
{
    return box->findChild<QLabel*>(QStringLiteral("icon"));
}

} // namespace MessageDialogDriver
