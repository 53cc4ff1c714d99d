#pragma once

#include "app/Form.h"
#include "app/StateCell.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class SettPas;
}

// The master-password change: the current master password once, the new one twice.
class SettPas : public QDialog, public Form<SettPas>
{
    Q_OBJECT

public:
    SettPas();
    ~SettPas() override;

    StateCell txtP; // the current master password, copied from the data window at load

    void reject() override;

private:
    friend class Form<SettPas>;
    void formLoad();

    void Check1_Click();
    void Command1_Click();
    void Command2_Click();

    QScopedPointer<Ui::SettPas> m_ui;
};
