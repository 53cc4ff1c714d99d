#pragma once

#include "app/SingleWindow.h"

#include <QScopedPointer>
#include <QWidget>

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
    // and unloads itself. Returns false when the vault could not be put back: the user has been told,
    // both files keep what they hold and no login window is left.
    static bool closeVault(const QString& vaultFile);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class SingleWindow<LoginWindow>;
    void onLoad();

    // What the work file is left holding depends on how far the window has come.
    enum class Phase { Idle, Closing };

    QString selectedVaultFile() const;
    void pickUser();
    void updatePasswordMask();
    void openNewUserDialog();
    void enter();
    void writeMarkerAndUnload();
    bool writeMarker(QString* error);
    bool beginClosing(const QString& vaultFile);
    void finishClosing();
    void failClosing(const QString& reason);

    QScopedPointer<Ui::LoginWindow> m_ui;
    QTimer* m_closingTimer = nullptr;
    Phase m_phase = Phase::Idle;
    int m_userCount = 0; // as read from the list file, counting every user added since
};
