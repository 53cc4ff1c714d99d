#pragma once

#include <QDialog>
#include <QScopedPointer>

#include <functional>

namespace Ui {
class NewUserDialog;
}

// Creates a user: a folder under Users and a copy of the template vault in it; the name goes into the
// user list through addToList, which returns false with the reason when the list cannot be saved.
class NewUserDialog : public QDialog
{
    Q_OBJECT

public:
    using AddToList = std::function<bool(const QString& name, QString* error)>;
    // userNames: every user there is, whose names a new one may not take.
    NewUserDialog(const QStringList& userNames, AddToList addToList, QWidget* parent);
    ~NewUserDialog() override;

    // The user created, once exec() has returned Accepted.
    QString name() const { return m_name; }

private:
    void updateOkButton();
    void createUser();

    QScopedPointer<Ui::NewUserDialog> m_ui;
    QStringList m_userNames;
    AddToList m_addToList;
    QString m_name;
};
