#pragma once

#include "app/Form.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class Vij;
}

// The password reveal: shows the selected slot's password once the master password is typed again.
class Vij : public QDialog, public Form<Vij>
{
    Q_OBJECT

public:
    Vij();
    ~Vij() override;

    void reject() override;

private:
    friend class Form<Vij>;
    // The reveal has nothing to prepare.
    void formLoad() { }

    void Command1_Click();

    QScopedPointer<Ui::Vij> m_ui;
};
