#pragma once

#include "app/SingleWindow.h"
#include "storage/UserList.h"
#include "storage/VaultSession.h"

#include <QScopedPointer>
#include <QWidget>

#include <optional>

class QTimer;

namespace Ui {
class LoginWindow;
}

// The first window: pick a user, type the master password, enter. Hidden, a fresh one also runs the
// closing sequence that puts an open vault back into its file and wipes the work file.
class LoginWindow : public QWidget, public SingleWindow<LoginWindow>
{
    Q_OBJECT

public:
    LoginWindow();
    ~LoginWindow() override;

    // Used by the new-user dialog: appends the name (not selected), counts it and saves the user list.
    // When the list cannot be saved, the name and the count are taken back and the reason is given.
    bool appendUser(const QString& name, QString* error);
    QStringList userNames() const;

    // The closing sequence, run as the vault window closes: a fresh, hidden login window clears the
    // clipboard and puts the work file back into the vault file, and 1800 ms later wipes the work file
    // and unloads itself. When that fails the user chooses between keeping the vault window open (false)
    // and a way out that loses nothing (true): a work file that is no longer the program's own is left
    // alone and the vault as the window last saved it goes back instead; a vault file that cannot be
    // written leaves the work file for the next start to put back. Without a user to ask (askUser false)
    // the way out is taken, and a vault put back is wiped at once.
    static bool closeVault(VaultSession& session, const Vault& lastSaved, bool askUser);
    // Ends a closing sequence that is waiting for its timer now, as the program is being ended.
    void finishClosingNow();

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
    // How a closing sequence ends: the vault put back (the work file is wiped when the timer fires), the
    // data window kept open, or the window closed with the work file left as it is.
    enum class Closing { PutBack, StayOpen, KeepWorkFile };
    Closing beginClosing(VaultSession& session, const Vault& lastSaved, bool askUser);
    void finishClosing();

    QScopedPointer<Ui::LoginWindow> m_ui;
    QTimer* m_closingTimer = nullptr;
    std::optional<VaultSession> m_closedSession; // put back, its work file still to be wiped
    UserList m_users; // as read from the list file, with every user added since
    QString m_userListError; // why the list file could not be read; it is then never written
    bool m_userListErrorShown = false;
};
