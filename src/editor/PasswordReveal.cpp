#include "PasswordReveal.h"
#include "ui_PasswordReveal.h"

#include "app/AppIcon.h"
#include "app/MessageBox.h"
#include "app/WindowRegistry.h"

using namespace Qt::StringLiterals;

PasswordReveal::PasswordReveal(const QString& password,
                               std::function<bool(const QString&)> isMasterPassword,
                               QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::PasswordReveal)
    , m_password(password)
    , m_isMasterPassword(std::move(isMasterPassword))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // A tool window carries no icon; an empty one keeps the application's icon from showing.
    setWindowIcon(AppIcon::none());
    WindowRegistry::centreWhenShown(this);

    connect(m_ui->okButton, &QPushButton::clicked, this, &PasswordReveal::reveal);
}

PasswordReveal::~PasswordReveal()
{
    m_password.fill(u'\0');
}

void PasswordReveal::reveal()
{
    // A wrong password gets no message: the window simply closes, after the password if it was shown.
    m_revealed = m_isMasterPassword(m_ui->masterPasswordEdit->text());
    if (m_revealed)
        MessageBox::show(this, MessageBox::Icon::Information, u"Ravlen"_s, m_password);
    accept();
}
