#include "EntryEditor.h"
#include "ui_EntryEditor.h"

#include "app/PlatformServices.h"
#include "app/WindowRegistry.h"
#include "storage/Cp1251.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int ClientWidth = 389; // 5835 twips
constexpr int ClientHeight = 225; // 3375 twips

} // namespace

EntryEditor::EntryEditor(const QString& slotCaption, const Slot& shown, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_ui(new Ui::EntryEditor)
{
    m_ui->setupUi(this);
    setFixedSize(ClientWidth, ClientHeight);
    WindowRegistry::centreWhenShown(this);
    m_ui->locationEdit->setFocus();

    connect(m_ui->hidePasswordCheck, &QCheckBox::toggled, this, &EntryEditor::updatePasswordMask);
    connect(m_ui->okButton, &QPushButton::clicked, this, &EntryEditor::confirm);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &EntryEditor::reject);

    m_ui->hidePasswordCheck->setChecked(true);
    setWindowTitle(u"Промяна да данни: "_s + slotCaption);
    m_ui->locationEdit->setText(shown.location);
    m_ui->userNameEdit->setText(shown.userName);
    m_ui->passwordEdit->setText(shown.password);
}

EntryEditor::~EntryEditor() = default;

Slot EntryEditor::entry() const
{
    return {Cp1251::normalized(m_ui->locationEdit->text()),
            Cp1251::normalized(m_ui->userNameEdit->text()),
            Cp1251::normalized(m_ui->repeatEdit->text())};
}

void EntryEditor::updatePasswordMask()
{
    const auto mode = m_ui->hidePasswordCheck->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    m_ui->passwordEdit->setEchoMode(mode);
    m_ui->repeatEdit->setEchoMode(mode);
}

void EntryEditor::confirm()
{
    // The password box starts with the stored, composed form; a repetition typed with a combining accent
    // shows the same letters and is the same password.
    if (Cp1251::normalized(m_ui->passwordEdit->text()) != Cp1251::normalized(m_ui->repeatEdit->text())) {
        MessageBox::warning(this, u"Повторете правилно паролата!"_s);
        return;
    }
    // The work file holds Windows-1251 text: a character outside it would come back as "?", and a
    // password changed so could never be typed again.
    if (refuseUnstorable(m_ui->locationEdit, u"Местоположението съдържа знак, който не може да бъде запазен."_s)
        || refuseUnstorable(m_ui->userNameEdit, u"Потребителското име съдържа знак, който не може да бъде запазен."_s)
        || refuseUnstorable(m_ui->repeatEdit, u"Паролата съдържа знак, който не може да бъде запазен."_s))
        return;
    accept();
}

bool EntryEditor::refuseUnstorable(QLineEdit* box, const QString& prompt)
{
    if (Cp1251::canStore(box->text()))
        return false;
    MessageBox::warning(this, prompt);
    box->setFocus();
    return true;
}
