#include "UnclosedSealedDialog.h"
#include "ui_UnclosedSealedDialog.h"

#include "storage/MemoryWipe.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

UnclosedSealedDialog::UnclosedSealedDialog(const QString& userName, const QString& workFile, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::UnclosedSealedDialog)
{
    m_ui->setupUi(this);
    m_ui->messageLabel->setText(
        u"Последния път шифрованият трезор на „%1“ не беше затворен и е останал в работния файл „%2“. Нищо не е "
        u"загубено.\n\nВъведете паролата за достъп и натиснете Enter, за да бъде върнат във файла на потребителя, "
        u"или натиснете Escape, за да остане в работния файл до следващото стартиране."_s.arg(userName, workFile));
    connect(m_ui->passwordEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
}

UnclosedSealedDialog::~UnclosedSealedDialog()
{
    QString typed = m_ui->passwordEdit->text();
    m_ui->passwordEdit->clear();
    MemoryWipe::release(typed);
}

QString UnclosedSealedDialog::password() const
{
    return m_ui->passwordEdit->text();
}

bool UnclosedSealedDialog::askPassword(const QString& userName, const QString& workFile, QString* password)
{
    UnclosedSealedDialog dialog(userName, workFile);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *password = dialog.password();
    return true;
}
