#include "LoginWindow.h"
#include "ui_LoginWindow.h"

#include "NewUserDialog.h"
#include "ProgramStart.h"
#include "app/AppContext.h"
#include "app/AppIcon.h"
#include "app/PlatformServices.h"
#include "editor/VaultWindow.h"
#include "storage/UserList.h"

#include <QCloseEvent>
#include <QDir>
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

    m_closingTimer = new QTimer(this);
    m_closingTimer->setInterval(1800);
    m_closingTimer->setSingleShot(true);

    // A pick by mouse, keys or wheel comes as activated; the window itself never changes the pick.
    connect(m_ui->userList, &QComboBox::activated, this, &LoginWindow::pickUser);
    connect(m_ui->showPasswordCheck, &QCheckBox::toggled, this, &LoginWindow::updatePasswordMask);
    connect(m_ui->enterButton, &QPushButton::clicked, this, &LoginWindow::enter);
    connect(m_ui->newUserButton, &QPushButton::clicked, this, &LoginWindow::openNewUserDialog);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &LoginWindow::writeMarkerAndUnload);
    connect(m_closingTimer, &QTimer::timeout, this, &LoginWindow::finishClosing);
}

LoginWindow::~LoginWindow() = default;

void LoginWindow::onLoad()
{
    QString error;
    if (!UserList::read(AppContext::folder().userListFile(), &m_users, &error)) {
        // Shown with the window, never by the hidden one of the closing sequence; no list is shown, and
        // nothing is written over the file.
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
            MessageBox::warning(this,
                                withReason(u"Списъкът на потребителите не може да бъде прочетен."_s, m_userListError));
        });
    }
}

bool LoginWindow::appendUser(const QString& name, QString* error)
{
    if (!m_userListError.isEmpty()) {
        if (error)
            *error = withReason(u"Списъкът на потребителите не може да бъде прочетен, затова не се променя."_s,
                                m_userListError);
        return false;
    }
    const UserList next = m_users.withUser(name);
    if (!next.write(AppContext::folder().userListFile(), error))
        return false;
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
    NewUserDialog::showModal();
}

bool LoginWindow::writeMarker(QString* error)
{
    // "1" once the closing sequence has put the vault back, "0" when no vault was opened here; a vault
    // that was never put back stays in the work file until it is.
    if (m_closedSession)
        return m_closedSession->wipe(error);
    return VaultSession::writeIdleMarker(AppContext::folder(), AppContext::settings().offset, u"0"_s, error);
}

void LoginWindow::writeMarkerAndUnload()
{
    QString error;
    if (!writeMarker(&error))
        MessageBox::warning(this, withReason(u"Работният файл не може да бъде изчистен."_s, error));
    unload();
}

void LoginWindow::finishClosing()
{
    writeMarkerAndUnload();
}

void LoginWindow::finishClosingNow()
{
    if (!m_closingTimer->isActive())
        return;
    m_closingTimer->stop();
    finishClosing();
}

void LoginWindow::enter()
{
    pickUser();
    const QString userName = m_ui->userList->currentText();
    // A vault left in the work file goes back or out of the way first, and a vault set aside for this
    // user is offered back before the old vault file is opened.
    if (!ProgramStart::offerUnclosedVault(this))
        return;
    ProgramStart::offerSetAsideVaults(this, userName);
    VaultSession session(AppContext::folder(), AppContext::settings().offset, AppContext::settings().vaultFormat);
    Vault vault;
    QString reason;
    // A sealed vault's key takes a moment to derive.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const VaultSession::Error opened = session.open(userName, m_ui->passwordEdit->text(), &vault, &reason);
    QGuiApplication::restoreOverrideCursor();
    switch (opened) {
    case VaultSession::Error::None:
        break;
    case VaultSession::Error::UnusableName:
        MessageBox::warning(this, reason);
        return;
    case VaultSession::Error::VaultUnreadable:
        MessageBox::show(this, u"Error Opening File"_s, reason, MessageBox::Icon::None);
        return;
    case VaultSession::Error::VaultDamaged:
        MessageBox::warning(this, u"Файлът на потребителя е повреден или непълен и не може да бъде отворен."_s);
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
        if (!writeMarker(&reason))
            MessageBox::warning(this, withReason(u"Работният файл не може да бъде изчистен."_s, reason));
        MessageBox::warning(this, u"Грешна парола"_s);
        return;
    case VaultSession::Error::UnclosedVault:
        MessageBox::warning(this,
                            u"Във файла Data1.dat все още има незатворен трезор, затова друг не може да бъде отворен. "
                            u"Нищо не е загубено. Затворете Ravlen и го стартирайте отново."_s);
        return;
    case VaultSession::Error::WorkFileForeign:
        MessageBox::warning(this,
                            withReason(reason,
                                       u"Дотогава никой трезор в тази папка не може да бъде отворен. Нищо не е "
                                       u"загубено."_s));
        return;
    default:
        MessageBox::warning(this, withReason(u"Работният файл не може да бъде записан."_s, reason));
        return;
    }

    VaultWindow::instance().openVault(std::move(session), vault, &LoginWindow::closeVault);
    vault.wipe();
    unload();
}

bool LoginWindow::closeVault(VaultSession& session, const Vault& lastSaved, bool askUser)
{
    LoginWindow& login = instance();
    Clipboard::clear();
    login.m_closingTimer->start();
    switch (login.beginClosing(session, lastSaved, askUser)) {
    case Closing::PutBack:
        if (!askUser)
            login.finishClosingNow();
        return true;
    case Closing::KeepWorkFile:
        // Nothing is wiped: the work file is not the program's to wipe, or the next start puts it back.
        login.m_closingTimer->stop();
        login.unload();
        return true;
    case Closing::StayOpen:
        login.m_closingTimer->stop();
        login.unload();
        return false;
    }
    return false;
}

LoginWindow::Closing LoginWindow::beginClosing(VaultSession& session, const Vault& lastSaved, bool askUser)
{
    QString reason;
    const VaultSession::Error error = session.close(&reason);
    if (error == VaultSession::Error::None) {
        m_closedSession = std::move(session);
        return Closing::PutBack;
    }
    // A work file that is gone, unreadable or changed by someone else is never scrambled into the vault;
    // what the window last saved is the user's vault.
    const bool workFileLost = error != VaultSession::Error::VaultUnwritable;
    const QString workFile = QDir::toNativeSeparators(AppContext::folder().workFile());
    QString lead;
    QString wayOut;
    if (workFileLost) {
        lead = error == VaultSession::Error::WorkFileUnreadable
            ? u"Работният файл не може да бъде прочетен, затова данните не са върнати във файла на потребителя."_s
            : u"Работният файл не съдържа данните, записани от Ravlen, затова те не са върнати във файла на "
              u"потребителя."_s;
        wayOut = u"Ако затворите сега, във файла на потребителя ще бъдат записани данните, както са записани "
                 u"последно в този прозорец, а работният файл „%1“ няма да бъде променян."_s.arg(workFile);
    } else {
        lead = u"Файлът на потребителя не може да бъде записан и е оставен непроменен."_s;
        wayOut = u"Ако затворите сега, данните остават в работния файл „%1“ и при следващото стартиране Ravlen "
                 u"ще предложи да ги върне във файла на потребителя."_s.arg(workFile);
    }
    QWidget* parent = VaultWindow::loaded() ? static_cast<QWidget*>(VaultWindow::loaded()) : this;
    if (askUser
        && MessageBox::ask(parent,
                           withReason(lead, reason) + u"\n\nДанните остават отворени, за да опитате отново. "_s
                               + wayOut,
                           u"Остави отворени"_s,
                           u"Затвори"_s))
        return Closing::StayOpen;
    if (!workFileLost)
        return Closing::KeepWorkFile;
    if (session.closeFrom(lastSaved, &reason) != VaultSession::Error::None) {
        // Neither file can take the vault: the window keeps it, whatever was asked.
        MessageBox::warning(parent, withReason(u"Файлът на потребителя не може да бъде записан."_s, reason));
        return askUser ? Closing::StayOpen : Closing::KeepWorkFile;
    }
    session.abandon();
    return Closing::KeepWorkFile;
}
