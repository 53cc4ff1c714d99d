#include "SettPas.h"
#include "ui_SettPas.h"

#include "DataPass.h"
#include "app/PlatformServices.h"
#include "storage/Cp1251.h"

#include <QSignalBlocker>

using namespace Qt::StringLiterals;

SettPas::SettPas()
    : m_ui(new Ui::SettPas)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    connect(m_ui->Check1, &QCheckBox::toggled, this, &SettPas::Check1_Click);
    connect(m_ui->Command1, &QPushButton::clicked, this, &SettPas::Command1_Click);
    connect(m_ui->Command2, &QPushButton::clicked, this, &SettPas::Command2_Click);
}

SettPas::~SettPas() = default;

void SettPas::reject()
{
    unload();
}

void SettPas::formLoad()
{
    txtP.setText(DataPass::get().txtP.text());
}

void SettPas::Check1_Click()
{
    const auto mode = m_ui->Check1->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    m_ui->Text1->setEchoMode(mode);
    m_ui->Text2->setEchoMode(mode);
    m_ui->Text3->setEchoMode(mode);
}

void SettPas::Command1_Click()
{
    // Stored passwords are in composed form; so is what is compared with them.
    if (Cp1251::normalized(m_ui->Text1->text()) != txtP.text()
        || Cp1251::normalized(m_ui->Text2->text()) != Cp1251::normalized(m_ui->Text3->text())) {
        MessageBox::warning(this, u"Въведи правилно паролата!"_s);
        return;
    }
    if (!Cp1251::canStore(m_ui->Text3->text())) {
        MessageBox::warning(this,
                            u"Новата парола съдържа знак, който не може да бъде записан. "
                            u"Използвай само букви на кирилица и латиница, цифри и обичайните знаци."_s);
        return;
    }
    DataPass& data = DataPass::get();
    const QString old = data.txtP.text();
    txtP.setText(Cp1251::normalized(m_ui->Text3->text()));
    data.txtP.setText(txtP.text());
    if (txtP.text() != old) {
        // The data window tells the user itself when the work file cannot be written; the change
        // must then not stand, or the vault's master password and the one on screen would differ.
        if (!data.workFileSaved()) {
            const QSignalBlocker noRewrite(&data.txtP);
            data.txtP.setText(old);
            txtP.setText(old);
            return;
        }
    }
    unload();
}

void SettPas::Command2_Click()
{
    unload();
}
