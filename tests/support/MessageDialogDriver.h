#pragma once

#include "GuiTest.h"

#include <QDialog>
#include <QLabel>
#include <QTextEdit>

// Reads the program's message box by its controls.
namespace MessageDialogDriver {

inline QTextEdit* promptEdit(QDialog* box)
{
    return control<QTextEdit>(box, "prompt");
}

inline QLabel* iconLabel(QDialog* box)
{
    return control<QLabel>(box, "icon");
}

} // namespace MessageDialogDriver
