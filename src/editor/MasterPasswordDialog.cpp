/*
 * A modal dialog that changes the master password through two caller-supplied callbacks: one
 * checks the current password as typed, the other stores the new one. A change goes ahead only
 * when the current password checks out, the new one typed twice matches after both are normalized,
 * and every character can be stored in Cp1251. The dialog accepts only when the store callback
 * returns true; otherwise it stays open for another try. The show-password box switches all three
 * fields between dots and plain text at once.
 */
#include "MasterPasswordDialog.h"
#include "ui_MasterPasswordDialog.h"

#include "app/MessageBox.h"
#include "app/WindowRegistry.h"
#include "storage/Cp1251.h"

using namespace Qt::StringLiterals;

MasterPasswordDialog::MasterPasswordDialog(std::function<bool(const QString&)> isMasterPassword,
                                           std::function<bool(const QString&)> store,
                                           QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::MasterPasswordDialog)
    , m_isMasterPassword(std::move(isMasterPassword))
    , m_store(std::move(store))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fixes the window at the size setupUi gave it, so the user cannot resize it.
    setFixedSize(size());
    WindowRegistry::centreWhenShown(this);

    connect(m_ui->showPasswordCheck, &QCheckBox::toggled, this, &MasterPasswordDialog::updatePasswordMask);
    connect(m_ui->changeButton, &QPushButton::clicked, this, &MasterPasswordDialog::change);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &MasterPasswordDialog::reject);
}

MasterPasswordDialog::~MasterPasswordDialog() = default;

QString MasterPasswordDialog::newPassword() const
{
    // Reads the repeat box, which change() has already found equal to the new box after
    // normalization.
    return Cp1251::normalized(m_ui->repeatPasswordEdit->text());
}

void MasterPasswordDialog::updatePasswordMask()
{
    const auto mode = m_ui->showPasswordCheck->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    m_ui->currentPasswordEdit->setEchoMode(mode);
    m_ui->newPasswordEdit->setEchoMode(mode);
    m_ui->repeatPasswordEdit->setEchoMode(mode);
}

// The checks run in order: current password and matching copies first, then storability, then the
// write. Nothing is stored unless all of them pass.
void MasterPasswordDialog::change()
{
    // Stored passwords are in composed form; so is what is compared with them.
    if (!m_isMasterPassword(m_ui->currentPasswordEdit->text())
        || Cp1251::normalized(m_ui->newPasswordEdit->text()) != Cp1251::normalized(m_ui->repeatPasswordEdit->text())) {
        MessageBox::warning(this, u"Въведи правилно паролата!"_s);
        return;
    }
    // firstUnstorable writes the position of the offending character here, and the message below
    // reports it.
    int place = 0;
    if (!Cp1251::firstUnstorable(m_ui->repeatPasswordEdit->text(), &place).isEmpty()) {
        // Named by its place: the boxes show dots, and the password is not shown.
        const QString step = m_ui->showPasswordCheck->isChecked()
            ? u"Заменете го с буква на кирилица или латиница, цифра или обичаен знак."_s
            : u"Отметнете „Показвай какво пиша“, за да го видите, и го заменете с буква на кирилица или "
              u"латиница, цифра или обичаен знак."_s;
        // The character is named only by its position, because the text may be hidden behind dots.
        MessageBox::warning(this,
                            u"Новата парола съдържа знак, който Ravlen не може да запише (знак номер %1). Паролата "
                            u"за достъп не е променена. %2"_s.arg(place)
                                .arg(step));
        return;
    }
    // A work file that cannot be written keeps the dialog open for another try; the old master password
    // then stands.
    if (m_store(newPassword()))
        accept();
}
