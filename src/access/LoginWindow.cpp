#include "LoginWindow.h"
#include "ui_LoginWindow.h"

#include "NewUserDialog.h"
#include "VaultTransfer.h"
#include "app/AppContext.h"
#include "app/AppIcon.h"
#include "app/PlatformServices.h"
#include "editor/VaultWindow.h"
#include "storage/Cp1251.h"
#include "storage/UserList.h"
#include "storage/VaultCodec.h"
#include "storage/VaultText.h"
#include "storage/WorkFile.h"

#include <QCloseEvent>
#include <QKeyEvent>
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
    const UserList list = UserList::read(AppContext::folder().userListFile());
    m_userCount = list.countValue();
    {
        // A list that gets its first item selects it by itself; nobody has picked a user yet.
        const QSignalBlocker blocker(m_ui->userList);
        m_ui->userList->addItems(list.names);
        m_ui->userList->setCurrentIndex(-1);
    }
    m_ui->enterButton->setEnabled(false);
}

bool LoginWindow::appendUser(const QString& name, QString* error)
{
    const int selected = m_ui->userList->currentIndex();
    {
        const QSignalBlocker blocker(m_ui->userList);
        m_ui->userList->addItem(name);
        m_ui->userList->setCurrentIndex(selected);
    }
    UserList list;
    list.count = QString::number(m_userCount + 1);
    list.names = userNames();
    if (list.write(AppContext::folder().userListFile(), error)) {
        ++m_userCount;
        return true;
    }
    const QSignalBlocker blocker(m_ui->userList);
    m_ui->userList->removeItem(m_ui->userList->count() - 1);
    m_ui->userList->setCurrentIndex(selected);
    return false;
}

QStringList LoginWindow::userNames() const
{
    QStringList names;
    for (int i = 0; i < m_ui->userList->count(); ++i)
        names.append(m_ui->userList->itemText(i));
    return names;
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

QString LoginWindow::selectedVaultFile() const
{
    return AppContext::folder().vaultFile(m_ui->userList->currentText());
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
    // "0" when no vault was opened here, "1" once the closing sequence has put the vault back.
    const QString marker = m_phase == Phase::Closing ? u"1"_s : u"0"_s;
    return WorkFile::writeMarker(AppContext::folder(), marker, error);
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

void LoginWindow::enter()
{
    pickUser();
    const QString vaultFile = selectedVaultFile();
    QString decoded;
    QString error;
    if (!VaultTransfer::decode(vaultFile, &decoded, &error)) {
        MessageBox::show(this, u"Error Opening File"_s, error, MessageBox::Icon::None);
        return;
    }

    const QByteArray text = VaultCodec::withoutLineEndResidue(Cp1251::encode(decoded), AppContext::settings().offset);
    VaultText vault;
    if (!VaultText::parse(text, &vault, &error)) {
        MessageBox::warning(this, u"Файлът на потребителя е повреден или непълен и не може да бъде отворен."_s);
        return;
    }

    // Compared before anything is written, so that a wrong password never leaves the vault in the
    // work file. Stored passwords are in composed form; so is what is compared with them.
    const QString typed = m_ui->passwordEdit->text().normalized(QString::NormalizationForm_C);
    if (vault.masterPassword != typed) {
        if (!writeMarker(&error))
            MessageBox::warning(this, withReason(u"Работният файл не може да бъде изчистен."_s, error));
        MessageBox::warning(this, u"Грешна парола"_s);
        return;
    }

    // The login window keeps no copy of the vault while the vault window loads, which may wait on the
    // entry editor for as long as the user likes.
    const bool printed = VaultTransfer::printIntoWorkFile(decoded, &error);
    decoded.clear();
    if (!printed) {
        MessageBox::warning(this, withReason(u"Работният файл не може да бъде записан."_s, error));
        return;
    }
    VaultText written;
    if (!WorkFile::readVault(AppContext::folder(), &written, &error)) {
        writeMarker(nullptr);
        MessageBox::warning(this, withReason(u"Работният файл не може да бъде прочетен."_s, error));
        return;
    }

    VaultWindow& vaultWindow = VaultWindow::instance();
    vaultWindow.show();
    vaultWindow.setVaultFile(vaultFile, &LoginWindow::closeVault);
    unload();
}

bool LoginWindow::closeVault(const QString& vaultFile)
{
    LoginWindow& login = instance();
    Clipboard::clear();
    login.m_closingTimer->start();
    if (login.beginClosing(vaultFile))
        return true;
    login.unload();
    return false;
}

bool LoginWindow::beginClosing(const QString& vaultFile)
{
    m_phase = Phase::Closing;
    QByteArray content;
    QString error;
    if (!VaultTransfer::loadWorkFile(&content, &error)) {
        failClosing(withReason(u"Работният файл не може да бъде прочетен, затова данните не са записани във файла "
                               u"на потребителя. Файлът е оставен непроменен."_s,
                               error));
        return false;
    }
    // Only a whole vault goes back: anything else in the work file (a marker, a truncated text) would
    // replace the user's vault for good.
    VaultText vault;
    const QByteArray text = VaultCodec::withoutLineEndResidue(content, AppContext::settings().offset);
    if (!VaultText::parse(text, &vault, &error)) {
        failClosing(u"Работният файл не съдържа всички данни, затова файлът на потребителя е оставен непроменен. "
                    u"Натиснете „Запиши“, за да бъдат записани отново."_s);
        return false;
    }
    if (!VaultTransfer::scrambleIntoVault(vaultFile, content, &error)) {
        failClosing(withReason(u"Файлът на потребителя не може да бъде записан и е оставен непроменен."_s, error));
        return false;
    }
    return true;
}

void LoginWindow::failClosing(const QString& reason)
{
    // The work file still holds the only copy of the vault's latest state: it must not be wiped.
    m_closingTimer->stop();
    QWidget* parent = VaultWindow::loaded() ? static_cast<QWidget*>(VaultWindow::loaded()) : this;
    MessageBox::warning(parent, reason + u"\nДанните остават отворени; опитайте да ги затворите отново."_s);
}
