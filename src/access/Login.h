#pragma once

#include "app/Form.h"
#include "app/StateCell.h"
#include "app/TextBuffer.h"

#include <QScopedPointer>
#include <QWidget>

class QTimer;

namespace Ui {
class Login;
}

// The first window: pick a user, type the master password, enter. Hidden, it also carries the
// transfers between vault file and work file and the timer that ends the closing sequence.
class Login : public QWidget, public Form<Login>
{
    Q_OBJECT

public:
    Login();
    ~Login() override;

    // Hidden state.
    StateCell Ind; // the user count, as read from the list file
    StateCell Zap {QStringLiteral("0")}; // "0" idle, "2" a vault is open, "1" closing
    StateCell txtP; // the master password read from the work file
    QString Normal; // the decoded text of a vault file
    TextBuffer Crypt; // the work file's text while it is scrambled
    PathHolder CommonDialog1; // the file to decode; emptied after each use
    PathHolder CommonDialog2; // the vault file to write
    QTimer* Timer1 = nullptr; // ends the closing sequence

    // The transfer operations. Each returns false when it failed; the decode shows its failure
    // itself ("Error Opening File"), the others hand the reason back. A failed write leaves the file
    // as it was.
    bool Open_Click(); // decode CommonDialog1 into Normal
    bool Save_Click(QString* error = nullptr); // scramble Crypt into CommonDialog2
    bool Open_n_Click(QString* error = nullptr); // load the work file into Crypt
    bool SaveN_Click(QString* error = nullptr); // print Normal into the work file

    // Used by the new-user window: appends the name (not selected), counts it and saves the user list.
    // When the list cannot be saved, the name and the count are taken back and the reason is given.
    bool appendUser(const QString& name, QString* error);
    QStringList userNames() const;

    // Set when the closing sequence could not put the vault back into its file; the vault file then
    // keeps what it held and the work file is not wiped.
    bool closingFailed() const { return m_closingFailed; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class Form<Login>;
    void formLoad();

    void User_Click();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();
    void NewUsers_Click();
    void Zap_Change();
    void Timer1_Timer();

    void failClosing(const QString& reason);

    QScopedPointer<Ui::Login> m_ui;
    bool m_closingFailed = false;
};
