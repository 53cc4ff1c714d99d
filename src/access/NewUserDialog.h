#pragma once

#include "app/SingleWindow.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class NewUserDialog;
}

// Creates a user: a folder under Users, a copy of the template vault in it, and the name in the
// login window's list.
class NewUserDialog : public QDialog, public SingleWindow<NewUserDialog>
{
    Q_OBJECT

public:
    NewUserDialog();
    ~NewUserDialog() override;

    void reject() override;

private:
    friend class SingleWindow<NewUserDialog>;
    void onLoad();

    void updateOkButton();
    void createUser();

    QScopedPointer<Ui::NewUserDialog> m_ui;
};
