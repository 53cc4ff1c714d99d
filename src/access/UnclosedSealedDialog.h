#pragma once

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class UnclosedSealedDialog;
}

// Asks for the master password of a sealed vault that a killed run left in the work file: Enter with the
// password puts it back, Escape sets it aside into a file of its own, to be offered back later.
class UnclosedSealedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UnclosedSealedDialog(const QString& userName, QWidget* parent = nullptr);
    ~UnclosedSealedDialog() override;

    // The typed password, or false when the user chose to leave the vault for later.
    static bool askPassword(QWidget* parent, const QString& userName, QString* password);

    QString password() const;

private:
    QScopedPointer<Ui::UnclosedSealedDialog> m_ui;
};
