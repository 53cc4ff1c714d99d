#include "Vij.h"
#include "ui_Vij.h"

#include "DataPass.h"
#include "app/PlatformServices.h"

#include <QPixmap>

using namespace Qt::StringLiterals;

Vij::Vij()
    : m_ui(new Ui::Vij)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // A tool window carries no icon; an empty one keeps the application's icon from showing.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));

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
    if (m_ui->Text1->text() == data.txtP.text())
        MessageBox::show(this, data.shownPassword(), u"Ravlen"_s, MessageBox::Icon::Information);
    unload();
}
