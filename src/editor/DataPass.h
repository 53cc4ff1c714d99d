#pragma once

#include "app/Form.h"
#include "app/StateCell.h"
#include "storage/VaultText.h"

#include <QMainWindow>
#include <QScopedPointer>

#include <array>

namespace Ui {
class DataPass;
}

// The data window: the open vault's twenty slots, one at a time.
class DataPass : public QMainWindow, public Form<DataPass>
{
    Q_OBJECT

public:
    DataPass();
    ~DataPass() override;

    StateCell txtP; // the master password; a change rewrites the work file
    StateCell Ind {QStringLiteral("1")}; // the number of the selected slot, "1" to "20"
    StateCell textPach; // the vault path of the open vault

    // What the entry editor and the reveal read and write.
    QString slotCaption() const; // caption of Label4, e.g. "Данни: 1 / 20"
    QString selectedLocation() const; // text of Text1
    int selectedIndex() const;
    void replaceSelectedLocation(const QString& location); // runs no handler
    QString shownUserName() const;
    void setShownUserName(const QString& userName);
    QString shownPassword() const;
    void setShownPassword(const QString& password);

    // The reader and writer of the work file. The writer reports a failure to the user itself and
    // returns false; the work file then keeps what it held.
    bool Open_Click();
    bool Save_Click();
    // Whether the work file holds what the window holds, as of the last write.
    bool workFileSaved() const { return m_workFileSaved; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Form<DataPass>;
    void formLoad();
    bool formUnload();

    void Text1_Click();
    void Ind_Change();
    void txtP_Change();
    void cmdSaveData_Click();
    void cmdAdd_Click();
    void Copy1_Click();
    void Copy2_Click();
    void GoHtml_Click();
    void Text3_DblClick();
    void mnuAuthor_Click();
    void mnuPasswordChange_Click();
    void Unloadd_Click();

    void setText1Index(int index);
    Slot& selectedSlot();

    QScopedPointer<Ui::DataPass> m_ui;
    std::array<Slot, VaultText::SlotCount> m_slots; // the slot variables
    // A pick by the user arrives as activated(); only a change of the index made by this window's own code
    // is taken from currentIndexChanged(), so that no pick runs the handler twice.
    bool m_settingText1Index = false;
    // Until the work file has been read, the slot variables are blanks that must never be written over it.
    bool m_vaultRead = false;
    bool m_workFileSaved = true;
};
