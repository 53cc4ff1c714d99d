#include "VaultWindow.h"
#include "ui_VaultWindow.h"

#include "EntryEditor.h"
#include "MasterPasswordDialog.h"
#include "PasswordReveal.h"
#include "app/AppContext.h"
#include "app/Browser.h"
#include "app/Clipboard.h"
#include "app/MessageBox.h"
#include "app/WhileDrawn.h"
#include "storage/FileMessages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int ClientWidth = 332; // 4980 twips
constexpr int ClientHeight = 239; // 3585 twips

// A message belongs to the window the user is in: a modal window open over the data window (the password
// change) stays in front, with the message over it.
QWidget* windowTheUserIsIn(QWidget* dataWindow)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : dataWindow;
}

} // namespace

VaultWindow::VaultWindow()
    : QMainWindow(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_ui(new Ui::VaultWindow)
{
    m_ui->setupUi(this);
    centralWidget()->setFixedSize(ClientWidth, ClientHeight);
    setFixedSize(ClientWidth, ClientHeight + menuBar()->heightForWidth(ClientWidth));
    m_ui->editEntryButton->setFocus();
    m_ui->passwordEdit->installEventFilter(this);
    m_ui->locationList->installEventFilter(this);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->installEventFilter(this);

    connect(m_ui->locationList, &QComboBox::activated, this, &VaultWindow::pickSlot);
    connect(m_ui->saveButton, &QPushButton::clicked, this, &VaultWindow::saveSelectedSlot);
    connect(m_ui->saveAction, &QAction::triggered, this, &VaultWindow::saveSelectedSlot);
    connect(m_ui->editEntryButton, &QPushButton::clicked, this, &VaultWindow::editEntry);
    connect(m_ui->editAction, &QAction::triggered, this, &VaultWindow::editEntry);
    connect(m_ui->copyUserNameButton, &QPushButton::clicked, this, &VaultWindow::copyUserName);
    connect(m_ui->copyPasswordButton, &QPushButton::clicked, this, &VaultWindow::copyPassword);
    connect(m_ui->openLocationButton, &QPushButton::clicked, this, &VaultWindow::openLocation);
    connect(m_ui->aboutAction, &QAction::triggered, this, &VaultWindow::showAbout);
    connect(m_ui->changePasswordAction, &QAction::triggered, this, &VaultWindow::changeMasterPassword);
    connect(m_ui->closeButton, &QPushButton::clicked, this, [this] { unload(); });
    connect(m_ui->closeAction, &QAction::triggered, this, [this] { unload(); });
}

VaultWindow::~VaultWindow()
{
    m_vault.wipe();
}

void VaultWindow::openVault(VaultSession session, const Vault& vault, PutBack putBack)
{
    m_session = std::move(session);
    m_putBack = std::move(putBack);
    m_vault = vault;
    {
        const QSignalBlocker blocker(m_ui->locationList);
        for (const Slot& slot : m_vault.slotList)
            m_ui->locationList->addItem(slot.location);
        m_ui->locationList->setCurrentIndex(0);
    }
    // Slot 1 is selected, as the label says from the start; with its location empty the entry editor opens
    // over it, and what the user confirms there stays shown.
    m_slotNumber = 1;
    const bool confirmed = m_ui->locationList->currentText().isEmpty() && editEntry();
    if (!confirmed) {
        m_ui->userNameEdit->setText(m_vault.slotList[0].userName);
        m_ui->passwordEdit->setText(m_vault.slotList[0].password);
    }
    show();
}

void VaultWindow::closeForShutdown()
{
    m_askOnClose = false;
    unload();
}

bool VaultWindow::onUnload()
{
    if (m_closing)
        return false;
    // A window that never received a vault has nothing to put back.
    if (!m_session || !m_putBack) {
        Clipboard::clear();
        return true;
    }
    m_closing = true;
    std::optional<VaultSession> kept = m_putBack(std::move(*m_session), m_vault, this, m_askOnClose);
    m_closing = false;
    m_session = std::move(kept);
    return !m_session;
}

bool VaultWindow::saveWorkFile(SaveOf what)
{
    QWidget* parent = windowTheUserIsIn(this);
    if (!m_session) {
        MessageBox::warning(parent,
                            u"Няма отворен трезор, затова няма какво да бъде записано. Затворете прозореца и "
                            u"влезте отново."_s);
        return false;
    }
    // A refused master password is taken back at once; refused entries stay in the window.
    const bool password = what == SaveOf::MasterPassword;
    const QString notSaved = password ? u"Паролата за достъп не е сменена"_s : u"Промените не са записани"_s;
    QString reason;
    // A new master password of a sealed vault has its key derived here; the window stays drawn meanwhile.
    VaultSession::Error saved {};
    runWhileDrawn([&] { saved = m_session->save(m_vault, &reason); });
    switch (saved) {
    case VaultSession::Error::None:
        return true;
    case VaultSession::Error::WorkFileChanged:
        MessageBox::warning(parent,
                            u"%1: друга програма е променила файла Data1.dat, а Ravlen не пише върху чуждо. %2 "
                            u"Затворете трезора с „Затвори“."_s.arg(
                                notSaved,
                                password ? u"Старата парола за достъп остава."_s
                                         : u"Нищо не е загубено: при затваряне в трезора на „%1“ ще бъде върнато "
                                           u"това, което виждате в прозореца."_s.arg(m_session->userName())));
        return false;
    case VaultSession::Error::UnusableName:
    case VaultSession::Error::VaultUnreadable:
    case VaultSession::Error::VaultDamaged:
    case VaultSession::Error::WrongPassword:
    case VaultSession::Error::UnclosedVault:
    case VaultSession::Error::WorkFileUnwritable:
    case VaultSession::Error::WorkFileUnreadable:
    case VaultSession::Error::WorkFileDamaged:
    case VaultSession::Error::WorkFileForeign:
    case VaultSession::Error::WorkFileUnclaimed:
    case VaultSession::Error::SetAsideFailed:
    case VaultSession::Error::VaultUnwritable:
    case VaultSession::Error::NotOpen:
    case VaultSession::Error::SealedVaultDamaged:
    case VaultSession::Error::NoMemory:
    case VaultSession::Error::PasswordNeeded:
        break;
    }
    MessageBox::warning(parent,
                        u"%1. %2\n\n%3 %4"_s.arg(
                            notSaved,
                            reason,
                            password ? u"Старата парола за достъп остава."_s
                                     : u"Записаното преди това не е загубено, а промените остават в прозореца."_s,
                            FileMessages::retryStep(
                                reason, password ? u"натиснете „Промени“ отново"_s : u"натиснете „Запиши“ отново"_s)));
    return false;
}

bool VaultWindow::matchesMasterPassword(const QString& typed) const
{
    return m_vault.matchesMasterPassword(typed);
}

bool VaultWindow::setMasterPassword(const QString& password)
{
    if (password == m_vault.masterPassword)
        return true;
    const QString old = m_vault.masterPassword;
    m_vault.masterPassword = password;
    if (saveWorkFile(SaveOf::MasterPassword))
        return true;
    m_vault.masterPassword = old;
    return false;
}

Slot& VaultWindow::selectedSlot()
{
    return m_vault.slotList[std::clamp(m_slotNumber, 1, Vault::SlotCount) - 1];
}

void VaultWindow::pickSlot()
{
    selectSlot(m_ui->locationList->currentIndex() + 1);
    if (m_ui->locationList->currentText().isEmpty())
        editEntry();
}

void VaultWindow::selectSlot(int number)
{
    // Picking the slot already selected keeps what the entry editor left on screen.
    if (number == m_slotNumber)
        return;
    m_slotNumber = number;
    showSelectedSlot();
}

void VaultWindow::showSelectedSlot()
{
    m_ui->slotLabel->setText(u"Данни: %1 / 20"_s.arg(m_slotNumber));
    const Slot& slot = selectedSlot();
    m_ui->userNameEdit->setText(slot.userName);
    m_ui->passwordEdit->setText(slot.password);
}

void VaultWindow::saveSelectedSlot()
{
    selectedSlot() = shownEntry();
    saveWorkFile(SaveOf::Entries);
}

bool VaultWindow::editEntry()
{
    EntryEditor editor(m_ui->slotLabel->text(), shownEntry(), this);
    if (editor.exec() != QDialog::Accepted)
        return false;
    replaceSelectedEntry(editor.entry());
    return true;
}

void VaultWindow::copyUserName()
{
    Clipboard::clear();
    Clipboard::putSecret(m_ui->userNameEdit->text());
}

void VaultWindow::copyPassword()
{
    Clipboard::clear();
    Clipboard::putSecret(m_ui->passwordEdit->text());
}

void VaultWindow::openLocation()
{
    // The helper's answer comes later; the window goes on meanwhile.
    Browser::open(m_ui->locationList->currentText(), this, [this](bool opened, const QString& error) {
        if (!opened)
            MessageBox::show(this, MessageBox::Icon::None, error, u"Error displaying file"_s);
    });
}

void VaultWindow::revealPassword()
{
    PasswordReveal reveal(
        m_ui->passwordEdit->text(), [this](const QString& typed) { return matchesMasterPassword(typed); }, this);
    reveal.exec();
}

void VaultWindow::showAbout()
{
    MessageBox::show(this, MessageBox::Icon::Information, u"Инфо"_s, u"Ravlen 3.0 — пазител на пароли."_s);
}

void VaultWindow::changeMasterPassword()
{
    // The new password is written while the dialog is open: a failed write keeps it open for another try.
    MasterPasswordDialog dialog([this](const QString& typed) { return matchesMasterPassword(typed); },
                                [this](const QString& password) { return setMasterPassword(password); },
                                this);
    dialog.exec();
}

void VaultWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    unload();
}

bool VaultWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->passwordEdit && event->type() == QEvent::MouseButtonDblClick)
        revealPassword();
    // The keyboard's way to the reveal: the window has no default button, so Enter in the password box
    // has no other use.
    if (watched == m_ui->passwordEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            revealPassword();
            return true;
        }
    }
    // Enter presses the focused button, as in every other window. Qt's own way (autoDefault) would make
    // the focused button the default one, and this window has none.
    if (auto* button = qobject_cast<QPushButton*>(watched); button && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            button->click();
            return true;
        }
    }
    // A turn of the wheel over the closed list would pick each slot it passes and open the entry editor
    // at the first empty one; slots are picked with the mouse or the arrow keys.
    if (watched == m_ui->locationList && event->type() == QEvent::Wheel)
        return true;
    return QMainWindow::eventFilter(watched, event);
}

Slot VaultWindow::shownEntry() const
{
    return {m_ui->locationList->currentText(), m_ui->userNameEdit->text(), m_ui->passwordEdit->text()};
}

void VaultWindow::replaceSelectedEntry(const Slot& entry)
{
    const int index = m_ui->locationList->currentIndex();
    if (index >= 0)
        m_ui->locationList->setItemText(index, entry.location);
    m_ui->userNameEdit->setText(entry.userName);
    m_ui->passwordEdit->setText(entry.password);
}
