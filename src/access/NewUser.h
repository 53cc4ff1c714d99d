#pragma once

#include "app/Form.h"
#include "app/StateCell.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class NewUser;
}

// Creates a user: a folder under Users, a copy of the template vault in it, and the name in the
// login window's list.
class NewUser : public QDialog, public Form<NewUser>
{
    Q_OBJECT

public:
    NewUser();
    ~NewUser() override;

    // The new user's folder and vault file, relative to the application folder, as typed so far.
    StateCell txtPach;
    const QString& userFolder() const { return m_folder; }

    void reject() override;

private:
    friend class Form<NewUser>;
    void formLoad();

    void Text1_Change();
    void Command1_Click();
    void Command2_Click();

    QScopedPointer<Ui::NewUser> m_ui;
    QString m_folder;
};
