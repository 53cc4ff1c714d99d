#pragma once

#include "app/Form.h"

#include <QDialog>
#include <QScopedPointer>

class QLineEdit;

namespace Ui {
class AddItem;
}

// The entry editor: changes what the data window shows for its selected slot. Nothing reaches the
// work file until that slot is saved there.
class AddItem : public QDialog, public Form<AddItem>
{
    Q_OBJECT

public:
    AddItem();
    ~AddItem() override;

    void reject() override;

private:
    friend class Form<AddItem>;
    void formLoad();

    void Check1_Click();
    void Command1_Click();
    void Command2_Click();

    bool refuseUnstorable(QLineEdit* box, const QString& prompt);

    QScopedPointer<Ui::AddItem> m_ui;
};
