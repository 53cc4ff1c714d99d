#pragma once

#include "app/SingleWindow.h"
#include "storage/VaultText.h"

#include <QMainWindow>
#include <QScopedPointer>

#include <array>
#include <functional>

namespace Ui {
class VaultWindow;
}

// The open vault's twenty slots, one at a time. Loading reads the vault from the work file; every save
// and every change of the master password writes the whole work file again.
class VaultWindow : public QMainWindow, public SingleWindow<VaultWindow>
{
    Q_OBJECT

public:
    VaultWindow();
    ~VaultWindow() override;

    // Puts the open vault back into its file as the window closes; false when it could not, and the
    // window then stays open with everything it holds.
    using PutBack = std::function<bool(const QString& vaultFile)>;
    // Given by the login once the window has loaded: where the vault lives and how it goes back there.
    void setVaultFile(const QString& vaultFile, PutBack putBack);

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
    void onLoad();
    bool onUnload();

    bool readWorkFile();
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
    QString m_masterPassword;
    std::array<Slot, VaultText::SlotCount> m_slots; // the vault's slots as last read or saved
    int m_slotNumber = 1; // the selected slot, 1 to 20
    QString m_vaultFile;
    PutBack m_putBack;
    // A pick by the user arrives as activated(); only a change of the index made by this window's own code
    // is taken from currentIndexChanged(), so that no pick runs the handler twice.
    bool m_settingLocationIndex = false;
    // Until the work file has been read, the slots are blanks that must never be written over it.
    bool m_vaultRead = false;
};
