#include "EntryEditor.h"
#include "ui_EntryEditor.h"

#include "app/MessageBox.h"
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
    if (refuseUnstorable(m_ui->locationEdit, u"Местоположението"_s)
        || refuseUnstorable(m_ui->userNameEdit, u"Потребителското име"_s)
        || refuseUnstorable(m_ui->repeatEdit, u"Паролата"_s))
        return;
    accept();
}

bool EntryEditor::refuseUnstorable(QLineEdit* box, const QString& field)
{
    int place = 0;
    const QString character = Cp1251::firstUnstorable(box->text(), &place);
    if (character.isEmpty())
        return false;
    // A password's character is named by its place: the box shows dots, and the password is not shown.
    const bool secret = box == m_ui->repeatEdit;
    const QString which = secret ? u"знак, който Ravlen не може да запише (знак номер %1)"_s.arg(place)
                                 : u"знака „%1“, който Ravlen не може да запише"_s.arg(character);
    const QString step = secret && m_ui->hidePasswordCheck->isChecked()
        ? u"Махнете отметката „Скрий паролата“, за да го видите, и го заменете с друг знак."_s
        : u"Заменете го с друг знак и натиснете „Ok“ отново."_s;
    MessageBox::warning(this, u"%1 съдържа %2. Въведеното в прозореца не е загубено. %3"_s.arg(field, which, step));
    box->setFocus();
    return true;
}
