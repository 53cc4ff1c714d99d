#pragma once

#include "app/SingleWindow.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class MasterPasswordDialog;
}

// Changes the master password: the current one once, the new one twice.
class MasterPasswordDialog : public QDialog, public SingleWindow<MasterPasswordDialog>
{
    Q_OBJECT

public:
    MasterPasswordDialog();
    ~MasterPasswordDialog() override;

    void reject() override;

private:
    friend class SingleWindow<MasterPasswordDialog>;
    // The dialog has nothing to prepare: the current master password stays with the vault window.
    void onLoad() { }

    void updatePasswordMask();
    void change();

    QScopedPointer<Ui::MasterPasswordDialog> m_ui;
};
