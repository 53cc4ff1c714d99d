/*
 * Creates a new user from a typed name. The name is normalised, checked against the names given at
 * construction, and written to disk as an account; only then is it passed to the caller's callback
 * to be added to the user list. If the callback refuses, the account is discarded again and the
 * dialog stays open. On success the name is kept and the dialog is accepted.
 */
#include "NewUserDialog.h"
#include "ui_NewUserDialog.h"

#include "app/AppContext.h"
#include "app/MessageBox.h"
#include "app/WindowRegistry.h"
#include "storage/Cp1251.h"
#include "storage/UserAccount.h"

using namespace Qt::StringLiterals;
using UserAccount::NameProblem;

namespace {

// Maps each name problem to the sentence shown to the user. None breaks out of the switch and
// yields an empty string, so callers only use the result when a problem was found.
QString refusal(NameProblem problem)
{
    switch (problem) {
    case NameProblem::None:
        break;
    case NameProblem::Blank:
        return u"Въведете потребителско име!"_s;
    case NameProblem::PathSeparator:
        return u"Потребителското име не може да съдържа „/“ или „\\“."_s;
    case NameProblem::DotName:
        return u"Потребителското име не може да бъде „.“ или „..“."_s;
    case NameProblem::ControlCharacter:
        return u"Потребителското име съдържа непечатим знак."_s;
    case NameProblem::DoubleQuote:
        return u"Потребителското име не може да съдържа кавички (\")."_s;
    case NameProblem::ReservedCharacter:
        return u"Потребителското име не може да съдържа знаците : * ? < > |"_s;
    case NameProblem::NotStorable:
        return u"Потребителското име съдържа знак, който Ravlen не може да запише. Използвайте букви на "
               u"кирилица и латиница, цифри и обичайните знаци."_s;
    case NameProblem::WindowsEnding:
        return u"Потребителското име не може да завършва с интервал или точка."_s;
    case NameProblem::DeviceName:
        return u"Потребителското име не може да бъде CON, PRN, AUX, NUL, COM1–COM9 или LPT1–LPT9, нито да "
               u"започва с някое от тях и точка: в Windows това са имена на устройства."_s;
    case NameProblem::ExistingUser:
        return u"Вече има потребител с това име!"_s;
    case NameProblem::ExistingFolder:
        return u"В папката Users вече има папка с това име. Изберете друго име."_s;
    }
    return {};
}

// Nothing is left half made: the folder and the vault go again when the list cannot take the name.
QString notCreated(const QString& name)
{
    return u"Потребителят „%1“ не е създаден и нищо не е променено.\n\n"_s.arg(name);
}

} // namespace

// The names in userNames are the ones a new name must not repeat. addToList is called only after
// the account exists on disk, with the final name and a place for the reason.
NewUserDialog::NewUserDialog(const QStringList& userNames, AddToList addToList, QWidget* parent)
    : QDialog(parent)
    , m_ui(new Ui::NewUserDialog)
    , m_userNames(userNames)
    , m_addToList(std::move(addToList))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fixes the dialog at the size the form gave it, so it cannot be resized.
    setFixedSize(size());
    WindowRegistry::centreWhenShown(this);

    connect(m_ui->nameEdit, &QLineEdit::textChanged, this, &NewUserDialog::updateOkButton);
    connect(m_ui->okButton, &QPushButton::clicked, this, &NewUserDialog::createUser);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &NewUserDialog::reject);

    m_ui->okButton->setEnabled(false);
}

NewUserDialog::~NewUserDialog() = default;

void NewUserDialog::updateOkButton()
{
    // Any non-empty text enables OK. The full check of the name runs only when OK is pressed.
    m_ui->okButton->setEnabled(!m_ui->nameEdit->text().isEmpty());
}

void NewUserDialog::createUser()
{
    const AppFolder& folder = AppContext::folder();
    // The list file keeps names composed, so the folder is named the way the login will find it.
    const QString name = Cp1251::normalized(m_ui->nameEdit->text());
    // The check uses the normalised name, so a name that differs from an existing one only in
    // composition is still caught as a duplicate.
    if (const NameProblem problem = UserAccount::checkNewName(folder, name, m_userNames);
        problem != NameProblem::None) {
        MessageBox::warning(this, refusal(problem));
        return;
    }
    QString error;
    if (!UserAccount::create(folder, name, AppContext::settings().offset, &error)) {
        MessageBox::warning(this, notCreated(name) + error);
        return;
    }
    // The account is created before the list is told. A failed list write therefore never leaves a
    // listed user without a vault, and the discard removes what was just made.
    if (!m_addToList(name, &error)) {
        // An unlisted vault could never be entered, and would block the name for good.
        UserAccount::discard(folder, name);
        MessageBox::warning(this, notCreated(name) + error);
        return;
    }
    // Set only on full success, just before accept, so a cancelled or refused dialog leaves it
    // empty.
    m_name = name;
    accept();
}
