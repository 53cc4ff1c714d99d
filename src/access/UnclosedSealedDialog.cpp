/*
 * A modal dialog that asks for a user's password. Enter in the password field accepts it.
 * askPassword runs the dialog and copies the typed text out only when it was accepted; otherwise
 * the caller's string is left unchanged. The destructor empties the field and releases the copy it
 * took through MemoryWipe.
 */
#include "UnclosedSealedDialog.h"
#include "ui_UnclosedSealedDialog.h"

#include "storage/MemoryWipe.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

UnclosedSealedDialog::UnclosedSealedDialog(const QString& userName, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::UnclosedSealedDialog)
{
    m_ui->setupUi(this);
    m_ui->messageLabel->setText(
        u"Последния път шифрованият трезор на „%1“ не беше затворен и записаното в него е само във файла "
        u"Data1.dat.\n\nВъведете паролата за достъп на „%1“ и натиснете Enter, за да бъде върнат в трезора "
        u"му. С Escape той ще бъде преместен в отделен файл в папката на „%1“ и Ravlen ще предложи да го върне "
        u"при следващото стартиране или влизане на „%1“."_s.arg(userName));
    connect(m_ui->passwordEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
}

UnclosedSealedDialog::~UnclosedSealedDialog()
{
    // The text is taken out before the field is cleared, so the string still holding the password
    // can be handed to MemoryWipe.
    QString typed = m_ui->passwordEdit->text();
    m_ui->passwordEdit->clear();
    MemoryWipe::release(typed);
}

QString UnclosedSealedDialog::password() const
{
    return m_ui->passwordEdit->text();
}

bool UnclosedSealedDialog::askPassword(QWidget* parent, const QString& userName, QString* password)
{
    UnclosedSealedDialog dialog(userName, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *password = dialog.password();
    return true;
}
