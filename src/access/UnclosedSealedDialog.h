#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class UnclosedSealedDialog;
}

// Asks at start for the master password of a sealed vault that a killed run left in the work file:
// Enter with the password puts it back, Escape leaves it where it is for a later start.
class UnclosedSealedDialog : public QDialog
{
    Q_OBJECT

public:
    UnclosedSealedDialog(const QString& userName, const QString& workFile, QWidget* parent = nullptr);
    ~UnclosedSealedDialog() override;

    // The typed password, or false when the user chose to leave the vault for later.
    static bool askPassword(const QString& userName, const QString& workFile, QString* password);

    QString password() const;

private:
    QScopedPointer<Ui::UnclosedSealedDialog> m_ui;
};
