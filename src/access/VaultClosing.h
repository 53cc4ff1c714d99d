#pragma once

#include "storage/Vault.h"
#include "storage/VaultSession.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QWidget;

// The closing of an open vault, from the moment the data window hands over its session: the clipboard is
// cleared, the work file is scrambled back into the vault file, and 1800 ms later the work file is wiped.
// When the vault cannot go back, the user is asked whether to keep the data window open before anything
// else happens; the timer starts only once the vault is back in its file, so nothing is asked or shown
// while it runs. Until the wipe the closing keeps the program alive, with no window left.
class VaultClosing : public QObject
{
    Q_OBJECT

public:
    // Runs the closing of the vault the data window (parent) holds. lastSaved is the vault as the window
    // last saved it; askUser is false when the program is being ended and nobody can answer. Returns the
    // session when the window must stay open with it; otherwise the session is the closing's, and the
    // window may go.
    static std::optional<VaultSession>
    close(VaultSession session, const Vault& lastSaved, QWidget* parent, bool askUser);

    // The closing that is asking its question or waiting for its timer; none when nothing is closing.
    static VaultClosing* current();

    bool isAsking() const { return m_asking; }
    bool isWaiting() const { return m_timer.isActive(); }

    // The program is being ended: a question being asked gets the answer that needs no more questions
    // and loses nothing, and a wipe still to come happens now.
    void finishNow();

    ~VaultClosing() override;

private:
    VaultClosing(VaultSession session, QWidget* parent);

    // How the vault left the work file: put back (the work file is wiped when the timer fires), kept in
    // the data window, or closed with the work file left as it is.
    enum class Outcome { PutBack, StayOpen, KeepWorkFile };
    Outcome putBack(const Vault& lastSaved, bool askUser);
    bool askToStayOpen(const QString& prompt);
    void wipe();

    VaultSession m_session;
    QPointer<QWidget> m_parent; // the data window, for messages; it may be gone by the time one is shown
    QTimer m_timer;
    bool m_asking = false;
    bool m_endWithoutAsking = false;
};
