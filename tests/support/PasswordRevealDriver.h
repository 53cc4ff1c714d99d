#pragma once

#include "GuiTest.h"
#include "VaultWindowDriver.h"

#include "editor/PasswordReveal.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Drives the password reveal as the user does: by its controls.
namespace PasswordRevealDriver {

inline QLineEdit* masterPasswordEdit(QWidget* reveal)
{
    return control<QLineEdit>(reveal, "masterPasswordEdit");
}

inline QPushButton* okButton(QWidget* reveal)
{
    return control<QPushButton>(reveal, "okButton");
}

// The controls in the order Tab visits them.
inline QList<QWidget*> tabOrder(QWidget* reveal)
{
    return {masterPasswordEdit(reveal), okButton(reveal)};
}

// Opens the reveal as the user does, by a double click on the vault window's password box; returns when
// it has closed.
inline void openReveal()
{
    QTest::mouseDClick(VaultWindowDriver::passwordEdit(), Qt::LeftButton);
}

// Double-clicks the vault window's password box and answers the reveal with the typed text.
inline void revealWith(const QString& typed)
{
    whenModal<PasswordReveal>([typed](PasswordReveal* reveal) {
        typeText(masterPasswordEdit(reveal), typed);
        QTest::mouseClick(okButton(reveal), Qt::LeftButton);
    });
    QTest::mouseDClick(VaultWindowDriver::passwordEdit(), Qt::LeftButton);
}

} // namespace PasswordRevealDriver
