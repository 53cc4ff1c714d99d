#include "Vij.h"
#include "ui_Vij.h"

#include "DataPass.h"
#include "app/AppIcon.h"
#include "app/PlatformServices.h"
#include "storage/Cp1251.h"

using namespace Qt::StringLiterals;

Vij::Vij()
    : m_ui(new Ui::Vij)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // A tool window carries no icon; an empty one keeps the application's icon from showing.
    setWindowIcon(AppIcon::none());

    connect(m_ui->Command1, &QPushButton::clicked, this, &Vij::Command1_Click);
}

Vij::~Vij() = default;

void Vij::reject()
{
    unload();
}

void Vij::Command1_Click()
{
    DataPass& data = DataPass::get();
    // Stored passwords are in composed form; so is what is compared with them.
    if (Cp1251::normalized(m_ui->Text1->text()) == data.txtP.text())
        MessageBox::show(this, data.shownPassword(), u"Ravlen"_s, MessageBox::Icon::Information);
    unload();
}
