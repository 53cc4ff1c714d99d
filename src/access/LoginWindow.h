#pragma once

#include "app/SingleWindow.h"
#include "storage/UserList.h"

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class LoginWindow;
}

// The first window: pick a user, type the master password, enter.
class LoginWindow : public QWidget, public SingleWindow<LoginWindow>
{
    Q_OBJECT

public:
    LoginWindow();
    ~LoginWindow() override;

    // Appends the name of a user just created (not selected), counts it and saves the user list. When the
    // list cannot be saved, the name and the count are taken back and the reason is given.
    bool appendUser(const QString& name, QString* error);
    QStringList userNames() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class SingleWindow<LoginWindow>;
    void onLoad();

    void pickUser();
    void updatePasswordMask();
    void openNewUserDialog();
    void enter();
    void writeMarkerAndUnload();
    bool writeMarker(QString* error);

    QScopedPointer<Ui::LoginWindow> m_ui;
    UserList m_users; // as read from the list file, with every user added since
    QString m_userListError; // why the list file could not be read; it is then never written
    bool m_userListErrorShown = false;
};
