#pragma once

#include <QDialog>
#include <QScopedPointer>

#include <functional>

namespace Ui {
class MasterPasswordDialog;
}

// Changes the master password: the current one once, the new one twice.
class MasterPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    // isMasterPassword checks the current password typed; store makes the new one the master password and
    // returns false, the user having been told why, when it could not be written: the dialog then stays
    // open for another try.
    MasterPasswordDialog(std::function<bool(const QString&)> isMasterPassword,
                         std::function<bool(const QString&)> store,
                         QWidget* parent);
    ~MasterPasswordDialog() override;

    // The new master password, in composed form, once exec() has returned Accepted.
    QString newPassword() const;

private:
    void updatePasswordMask();
    void change();

    QScopedPointer<Ui::MasterPasswordDialog> m_ui;
    std::function<bool(const QString&)> m_isMasterPassword;
    std::function<bool(const QString&)> m_store;
};
