#include "AddItem.h"
#include "ui_AddItem.h"

#include "DataPass.h"
#include "app/PlatformServices.h"
#include "storage/Cp1251.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int ClientWidth = 389; // 5835 twips
constexpr int ClientHeight = 225; // 3375 twips

} // namespace

AddItem::AddItem()
    : QDialog(nullptr,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
    , m_ui(new Ui::AddItem)
{
    m_ui->setupUi(this);
    setFixedSize(ClientWidth, ClientHeight);
    m_ui->Text1->setFocus();

    connect(m_ui->Check1, &QCheckBox::toggled, this, &AddItem::Check1_Click);
    connect(m_ui->Command1, &QPushButton::clicked, this, &AddItem::Command1_Click);
    connect(m_ui->Command2, &QPushButton::clicked, this, &AddItem::Command2_Click);
}

AddItem::~AddItem() = default;

void AddItem::formLoad()
{
    m_ui->Check1->setChecked(true);
    DataPass& data = DataPass::get();
    setWindowTitle(u"Промяна да данни: "_s + data.slotCaption());
    m_ui->Text1->setText(data.selectedLocation());
    m_ui->Text2->setText(data.shownUserName());
    m_ui->Text3->setText(data.shownPassword());
}

void AddItem::Check1_Click()
{
    const auto mode = m_ui->Check1->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    m_ui->Text3->setEchoMode(mode);
    m_ui->Text4->setEchoMode(mode);
}

void AddItem::Command1_Click()
{
    // The password box starts with the stored, composed form; a repetition typed with a combining accent
    // shows the same letters and is the same password.
    if (Cp1251::normalized(m_ui->Text3->text()) != Cp1251::normalized(m_ui->Text4->text())) {
        MessageBox::warning(this, u"Повторете правилно паролата!"_s);
        return;
    }
    // The work file holds Windows-1251 text: a character outside it would come back as "?", and a
    // password changed so could never be typed again.
    if (refuseUnstorable(m_ui->Text1, u"Местоположението съдържа знак, който не може да бъде запазен."_s)
        || refuseUnstorable(m_ui->Text2, u"Потребителското име съдържа знак, който не може да бъде запазен."_s)
        || refuseUnstorable(m_ui->Text4, u"Паролата съдържа знак, който не може да бъде запазен."_s))
        return;

    DataPass& data = DataPass::get();
    data.replaceSelectedLocation(Cp1251::normalized(m_ui->Text1->text()));
    data.setShownUserName(Cp1251::normalized(m_ui->Text2->text()));
    data.setShownPassword(Cp1251::normalized(m_ui->Text4->text()));
    unload();
}

bool AddItem::refuseUnstorable(QLineEdit* box, const QString& prompt)
{
    if (Cp1251::canStore(box->text()))
        return false;
    MessageBox::warning(this, prompt);
    box->setFocus();
    return true;
}

void AddItem::Command2_Click()
{
    unload();
}

void AddItem::reject()
{
    unload();
}
