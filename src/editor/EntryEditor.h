#pragma once

#include "storage/Vault.h"

#include <QDialog>
#include <QScopedPointer>

class QLineEdit;

namespace Ui {
class EntryEditor;
}

// Changes the location, user name and password that the data window shows for one slot. It writes
// nothing: once exec() returns Accepted, the window that opened it takes entry(), which reaches the
// work file only when that slot is saved there.
class EntryEditor : public QDialog
{
    Q_OBJECT

public:
    // slotCaption names the slot in the title ("Данни: 1 / 20"); shown is what the window shows for it.
    EntryEditor(const QString& slotCaption, const Slot& shown, QWidget* parent);
    ~EntryEditor() override;

    // What the user confirmed, in composed form.
    Slot entry() const;

private:
    void updatePasswordMask();
    void confirm();

    bool refuseUnstorable(QLineEdit* box, const QString& field);

    QScopedPointer<Ui::EntryEditor> m_ui;
};
