#include "PasswordReveal.h"
#include "ui_PasswordReveal.h"

#include "VaultWindow.h"
#include "app/AppIcon.h"
#include "app/PlatformServices.h"

using namespace Qt::StringLiterals;

PasswordReveal::PasswordReveal()
    : m_ui(new Ui::PasswordReveal)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // A tool window carries no icon; an empty one keeps the application's icon from showing.
    setWindowIcon(AppIcon::none());

    connect(m_ui->okButton, &QPushButton::clicked, this, &PasswordReveal::reveal);
}

PasswordReveal::~PasswordReveal() = default;

void PasswordReveal::reject()
{
    unload();
}

void PasswordReveal::reveal()
{
    const VaultWindow& vault = VaultWindow::instance();
    // A wrong password gets no message: the window simply closes.
    if (vault.matchesMasterPassword(m_ui->masterPasswordEdit->text()))
        MessageBox::show(this, vault.shownEntry().password, u"Ravlen"_s, MessageBox::Icon::Information);
    unload();
}
