#pragma once

#include <QDialog>
#include <QScopedPointer>

#include <functional>

namespace Ui {
class PasswordReveal;
}

// Shows a slot's password once the master password is typed again.
class PasswordReveal : public QDialog
{
    Q_OBJECT

public:
    // password is what the data window shows for the selected slot; isMasterPassword checks what is typed.
    PasswordReveal(const QString& password, std::function<bool(const QString&)> isMasterPassword, QWidget* parent);
    ~PasswordReveal() override;

    // Whether the password was shown: the master password was typed right.
    bool revealed() const { return m_revealed; }

private:
    void reveal();

    QScopedPointer<Ui::PasswordReveal> m_ui;
    QString m_password;
    std::function<bool(const QString&)> m_isMasterPassword;
    bool m_revealed = false;
};
