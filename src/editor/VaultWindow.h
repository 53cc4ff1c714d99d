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

    // Puts the open vault back into its file as the window closes. lastSaved is the vault as the window
    // last saved it; askUser is false when the program is being ended and nobody can answer. Returns
    // false when the window must stay open with everything it holds.
    using PutBack = std::function<bool(VaultSession& session, const Vault& lastSaved, bool askUser)>;
    // Shows the vault the login has just opened. With slot 1's location empty the entry editor opens
    // first, before the window appears.
    void openVault(VaultSession session, const Vault& vault, PutBack putBack);
    // Closes the vault without asking anything, modal windows first: the program is being ended.
    void closeForShutdown();

    // What the entry editor and the reveal work on: the selected slot as the window shows it, which may
    // run ahead of what is saved.
    QString slotCaption() const; // "Данни: 1 / 20"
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

    bool saveWorkFile();

    void pickSlot();
    void selectSlot(int number);
    void showSelectedSlot();
    void saveSelectedSlot();
    void editEntry();
    void copyUserName();
    void copyPassword();
    void openLocation();
    void revealPassword();
    void showAbout();
    void changeMasterPassword();

    void setLocationIndex(int index);
    Slot& selectedSlot();

    QScopedPointer<Ui::VaultWindow> m_ui;
    Vault m_vault; // the master password and the slots as last opened or saved; the screen may run ahead
    int m_slotNumber = 1; // the selected slot, 1 to 20
    std::optional<VaultSession> m_session; // none until a vault is opened
    PutBack m_putBack;
    bool m_askOnClose = true;
    bool m_entryReplaced = false;
    // A pick by the user arrives as activated(); only a change of the index made by this window's own code
    // is taken from currentIndexChanged(), so that no pick runs the handler twice.
    bool m_settingLocationIndex = false;
};
