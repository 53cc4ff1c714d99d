#pragma once

#include "app/SingleWindow.h"

#include <QDialog>
#include <QScopedPointer>

namespace Ui {
class PasswordReveal;
}

// Shows the selected slot's password once the master password is typed again.
class PasswordReveal : public QDialog, public SingleWindow<PasswordReveal>
{
    Q_OBJECT

public:
    PasswordReveal();
    ~PasswordReveal() override;

    void reject() override;

private:
    friend class SingleWindow<PasswordReveal>;
    // The reveal has nothing to prepare.
    void onLoad() { }

    void reveal();

    QScopedPointer<Ui::PasswordReveal> m_ui;
};
