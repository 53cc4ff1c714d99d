#pragma once

#include "app/SingleWindow.h"

#include <QDialog>
#include <QScopedPointer>

class QLineEdit;

namespace Ui {
class EntryEditor;
}

// Changes what the vault window shows for its selected slot. Nothing reaches the work file until that
// slot is saved there.
class EntryEditor : public QDialog, public SingleWindow<EntryEditor>
{
    Q_OBJECT

public:
    EntryEditor();
    ~EntryEditor() override;

    void reject() override;

private:
    friend class SingleWindow<EntryEditor>;
    void onLoad();

    void updatePasswordMask();
    void confirm();

    bool refuseUnstorable(QLineEdit* box, const QString& field);

    QScopedPointer<Ui::EntryEditor> m_ui;
};
