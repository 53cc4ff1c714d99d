#include "LoginWindow.h"
#include "ui_LoginWindow.h"

#include "NewUserDialog.h"
#include "VaultClosing.h"
#include "VaultRecovery.h"
#include "app/AppContext.h"
#include "app/AppIcon.h"
#include "app/MessageBox.h"
#include "app/WhileDrawn.h"
#include "editor/VaultWindow.h"
#include "storage/FileMessages.h"
#include "storage/UserList.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QString withReason(const QString& message, const QString& reason)
{
    return reason.isEmpty() ? message : message + u"\n\n"_s + reason;
}

QString unreadableVaultTitle(const QString& userName)
{
    const QFileInfo file(AppContext::folder().vaultFile(userName));
    if (!file.exists() && !file.isSymLink())
        return u"Трезорът на „%1“ липсва"_s.arg(userName);
    return u"Трезорът на „%1“ не може да бъде прочетен"_s.arg(userName);
}

} // namespace

LoginWindow::LoginWindow()
    : m_ui(new Ui::LoginWindow)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(258, 196);

    // The style would draw the open list as a menu in the window colour; as a list it keeps the
    // light yellow of the closed one.
    m_ui->userList->setItemDelegate(new QStyledItemDelegate(m_ui->userList));

    m_ui->userPicture->setPixmap(AppIcon::picture(u":/images/user.png"_s, QSize(32, 32)));
    m_ui->keyPicture->setPixmap(AppIcon::picture(u":/images/key.png"_s, QSize(32, 32)));

    // A pick by mouse, keys or wheel comes as activated; the window itself never changes the pick.
    connect(m_ui->userList, &QComboBox::activated, this, &LoginWindow::pickUser);
    connect(m_ui->showPasswordCheck, &QCheckBox::toggled, this, &LoginWindow::updatePasswordMask);
    connect(m_ui->enterButton, &QPushButton::clicked, this, &LoginWindow::enter);
    connect(m_ui->newUserButton, &QPushButton::clicked, this, &LoginWindow::openNewUserDialog);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &LoginWindow::writeMarkerAndUnload);
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::onLoad()
{
    QString error;
    if (!UserList::read(AppContext::folder().userListFile(), &m_users, &error)) {
        // Shown with the window; no list is shown, and nothing is written over the file.
        m_userListError = error;
        m_users = UserList();
    }
    {
        // A list that gets its first item selects it by itself; nobody has picked a user yet.
        const QSignalBlocker blocker(m_ui->userList);
        m_ui->userList->addItems(m_users.names);
        m_ui->userList->setCurrentIndex(-1);
    }
    m_ui->enterButton->setEnabled(false);
}

void LoginWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_userListError.isEmpty() && !m_userListErrorShown) {
        m_userListErrorShown = true;
        QTimer::singleShot(0, this, [this] {
            MessageBox::warning(
                this,
                u"Списъкът на потребителите Ravlen.dat не може да бъде прочетен, затова в прозореца "
                u"няма имена. %1\n\nТрезорите не са засегнати. %2"_s.arg(
                    m_userListError, FileMessages::retryStep(m_userListError, u"стартирайте Ravlen отново"_s)));
        });
    }
}

bool LoginWindow::appendUser(const QString& name, QString* error)
{
    if (!m_userListError.isEmpty()) {
        if (error)
            *error = u"Списъкът на потребителите Ravlen.dat не може да бъде прочетен. %1 %2"_s.arg(
                m_userListError, FileMessages::retryStep(m_userListError, u"стартирайте Ravlen отново"_s));
        return false;
    }
    const UserList next = m_users.withUser(name);
    if (!next.write(AppContext::folder().userListFile(), error)) {
        if (error)
            *error += u' ' + FileMessages::retryStep(*error, u"опитайте отново"_s);
        return false;
    }
    m_users = next;
    const QSignalBlocker blocker(m_ui->userList);
    const int selected = m_ui->userList->currentIndex();
    m_ui->userList->addItem(name);
    m_ui->userList->setCurrentIndex(selected);
    return true;
}

QStringList LoginWindow::userNames() const
{
    // Names the list file holds beyond what it lists are users too.
    return m_users.names + m_users.unlisted;
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    unload();
}

void LoginWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter anywhere but on another button presses the default button, as the user list and the
    // password box pass it on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_ui->enterButton->isEnabled())
            m_ui->enterButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LoginWindow::pickUser()
{
    m_ui->enterButton->setEnabled(true);
}

void LoginWindow::updatePasswordMask()
{
    m_ui->passwordEdit->setEchoMode(m_ui->showPasswordCheck->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void LoginWindow::openNewUserDialog()
{
    NewUserDialog dialog(
        userNames(), [this](const QString& name, QString* error) { return appendUser(name, error); }, this);
    dialog.exec();
}

bool LoginWindow::writeMarker(QString* error)
{
    // No vault was opened here; a vault that was never put back stays in the work file until it is.
    return VaultSession::writeIdleMarker(AppContext::folder(), AppContext::settings().offset, u"0"_s, error);
}

void LoginWindow::writeMarkerAndUnload()
{
    // No vault is open: the marker only confirms that, and a failure to write it loses nothing and asks
    // nothing of the user.
    writeMarker(nullptr);
    unload();
}

void LoginWindow::enter()
{
    pickUser();
    const QString userName = m_ui->userList->currentText();
    // A vault left in the work file goes back or out of the way first, and a vault set aside for this
    // user is offered back before the old vault file is opened.
    if (!VaultRecovery::offerUnclosedVault(this))
        return;
    VaultRecovery::offerSetAsideVaults(this, userName);
    VaultSession session(AppContext::folder(), AppContext::settings().offset, AppContext::settings().vaultFormat);
    Vault vault;
    QString reason;
    // A sealed vault's key takes a moment to derive; the window stays drawn meanwhile.
    VaultSession::Error opened {};
    runWhileDrawn(
        [&, password = m_ui->passwordEdit->text()] { opened = session.open(userName, password, &vault, &reason); });
    switch (opened) {
    case VaultSession::Error::None:
        break;
    case VaultSession::Error::UnusableName:
        // The empty first entry of the list is refused with a sentence of its own.
        if (userName.isEmpty()) {
            MessageBox::warning(this, reason);
            return;
        }
        MessageBox::warning(
            this,
            u"Трезорът на „%1“ не може да бъде отворен. %2\n\nНищо не е променено. Поправете това в "
            u"папката на Ravlen или попитайте човека, който поддържа компютъра."_s.arg(userName, reason));
        return;
    case VaultSession::Error::VaultUnreadable:
        // The description is the title: it names whose vault, and a title bar has no room for a path.
        MessageBox::show(this, MessageBox::Icon::None, unreadableVaultTitle(userName), u"Error Opening File"_s);
        return;
    case VaultSession::Error::VaultDamaged:
        MessageBox::warning(this,
                            u"Трезорът на „%1“ е повреден или непълен и Ravlen не може да го отвори. Файлът му не е "
                            u"променян. Ако имате резервно копие, върнете от него файла „%2“."_s.arg(
                                userName, QDir::toNativeSeparators(AppContext::folder().vaultFile(userName))));
        return;
    case VaultSession::Error::SealedVaultDamaged:
        MessageBox::warning(this,
                            u"Шифрованият трезор на „%1“ е повреден и не може да бъде отворен. Нищо не е променено. "
                            u"Ако имате резервно копие на файла „%2“, възстановете трезора от него."_s.arg(
                                userName, QDir::toNativeSeparators(AppContext::folder().vaultFile(userName))));
        return;
    case VaultSession::Error::NoMemory:
        MessageBox::warning(this, reason);
        return;
    case VaultSession::Error::WrongPassword:
        // Nothing was written for a wrong password: the marker only confirms it, and a failure to write
        // it loses nothing and asks for nothing.
        writeMarker(&reason);
        MessageBox::warning(this, u"Грешна парола"_s);
        return;
    case VaultSession::Error::UnclosedVault:
        MessageBox::warning(this,
                            u"Трезорът на „%1“ не може да бъде отворен, защото във файла Data1.dat още стои трезор, "
                            u"който не е бил затворен. Нищо не е загубено. Затворете Ravlen и го стартирайте "
                            u"отново: тогава той ще предложи да върне този трезор на мястото му."_s.arg(userName));
        return;
    case VaultSession::Error::WorkFileForeign:
        MessageBox::warning(this,
                            withReason(reason,
                                       u"Дотогава никой трезор в тази папка не може да бъде отворен. Нищо не е "
                                       u"загубено."_s));
        return;
    case VaultSession::Error::WorkFileUnwritable:
    case VaultSession::Error::WorkFileUnreadable:
    case VaultSession::Error::WorkFileChanged:
    case VaultSession::Error::WorkFileDamaged:
    case VaultSession::Error::WorkFileUnclaimed:
    case VaultSession::Error::SetAsideFailed:
    case VaultSession::Error::VaultUnwritable:
    case VaultSession::Error::NotOpen:
    case VaultSession::Error::PasswordNeeded:
        MessageBox::warning(this,
                            u"Трезорът на „%1“ не е отворен: файлът Data1.dat, в който Ravlen го отваря, не може да "
                            u"бъде записан. %2\n\nТрезорът не е променен. %3"_s.arg(
                                userName, reason, FileMessages::retryStep(reason, u"натиснете „Влез“ отново"_s)));
        return;
    }

    auto* vaultWindow = new VaultWindow;
    vaultWindow->load();
    vaultWindow->openVault(std::move(session), vault, &VaultClosing::close);
    vault.wipe();
    unload();
}
