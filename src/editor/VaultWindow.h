#pragma once

#include "app/SingleWindow.h"
#include "storage/Vault.h"
#include "storage/VaultSession.h"

#include <QMainWindow>
#include <QScopedPointer>

#include <functional>
#include <optional>

namespace Ui {
class VaultWindow;
}

// The open vault's twenty slots, one at a time. The window holds the vault's session: every save and
// every change of the master password writes the whole work file again through it.
class VaultWindow : public QMainWindow, public SingleWindow<VaultWindow>
{
    Q_OBJECT

public:
    VaultWindow();
    ~VaultWindow() override;

    // Puts the open vault back into its file as the window closes: takes the session, the vault as the
    // window last saved it and the window itself (for messages); askUser is false when the program is
    // being ended and nobody can answer. Gives the session back when the window must stay open with
    // everything it holds.
    using PutBack = std::function<std::optional<VaultSession>(
        VaultSession session, const Vault& lastSaved, QWidget* window, bool askUser)>;
    // Shows the vault the login has just opened. With slot 1's location empty the entry editor opens
    // first, before the window appears.
    void openVault(VaultSession session, const Vault& vault, PutBack putBack);
    // Closes the vault without asking anything, modal windows first: the program is being ended.
    void closeForShutdown();

    // The selected slot as the window shows it, which may run ahead of what is saved.
    Slot shownEntry() const;
    // Shows the entry in place of the selected slot; it reaches the work file when the slot is saved.
    void replaceSelectedEntry(const Slot& entry);

    bool matchesMasterPassword(const QString& typed) const;
    // Makes the password the vault's master password and rewrites the work file with it. Returns false,
    // the user having been told why, when the file could not be written; the old password then stands.
    bool setMasterPassword(const QString& password);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SingleWindow<VaultWindow>;
    bool onUnload();

    // What a save is for: the failure is told in its words, with the button that tries again.
    enum class SaveOf { Entries, MasterPassword };
    bool saveWorkFile(SaveOf what);

    void pickSlot();
    void selectSlot(int number);
    void showSelectedSlot();
    void saveSelectedSlot();
    bool editEntry(); // true when the user confirmed an entry
    void copyUserName();
    void copyPassword();
    void openLocation();
    void revealPassword();
    void showAbout();
    void changeMasterPassword();

    Slot& selectedSlot();

    QScopedPointer<Ui::VaultWindow> m_ui;
    Vault m_vault; // the master password and the slots as last opened or saved; the screen may run ahead
    int m_slotNumber = 1; // the selected slot, 1 to 20
    std::optional<VaultSession> m_session; // none until a vault is opened
    PutBack m_putBack;
    bool m_askOnClose = true;
    bool m_closing = false; // the vault is being put back; the window cannot be closed a second time meanwhile
};
