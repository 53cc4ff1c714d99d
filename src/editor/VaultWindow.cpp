#include "VaultWindow.h"
#include "ui_VaultWindow.h"

#include "EntryEditor.h"
#include "MasterPasswordDialog.h"
#include "PasswordReveal.h"
#include "app/AppContext.h"
#include "app/PlatformServices.h"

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
    connect(m_ui->locationList, &QComboBox::currentIndexChanged, this, [this] {
        if (m_settingLocationIndex)
            pickSlot();
    });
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
    for (const Slot& slot : m_vault.slotList)
        m_ui->locationList->addItem(slot.location);
    {
        // Appending to an empty list selects its first item on its own; the list starts with none selected.
        const QSignalBlocker blocker(m_ui->locationList);
        m_ui->locationList->setCurrentIndex(-1);
    }
    // With slot 1's location empty this opens the entry editor; what the user confirms there stays shown.
    m_entryReplaced = false;
    setLocationIndex(0);
    if (!m_entryReplaced) {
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
    // A window that never received a vault has nothing to put back.
    if (!m_session || !m_putBack) {
        Clipboard::clear();
        return true;
    }
    return m_putBack(*m_session, m_vault, m_askOnClose);
}

bool VaultWindow::saveWorkFile()
{
    QWidget* parent = windowTheUserIsIn(this);
    if (!m_session) {
        MessageBox::warning(parent, u"Данните не бяха прочетени, затова не се записва нищо."_s);
        return false;
    }
    QString reason;
    switch (m_session->save(m_vault, &reason)) {
    case VaultSession::Error::None:
        return true;
    case VaultSession::Error::WorkFileChanged:
        MessageBox::warning(parent,
                            u"Данните не са записани в работния файл: "_s + reason
                                + u"\nRavlen не пише върху чужди данни. Когато затворите данните, записаното в "
                                  u"този прозорец ще бъде върнато във файла на потребителя."_s);
        return false;
    default:
        MessageBox::warning(parent, u"Данните не могат да бъдат записани.\n"_s + reason);
        return false;
    }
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
    if (saveWorkFile())
        return true;
    m_vault.masterPassword = old;
    return false;
}

void VaultWindow::setLocationIndex(int index)
{
    m_settingLocationIndex = true;
    m_ui->locationList->setCurrentIndex(index);
    m_settingLocationIndex = false;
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
    saveWorkFile();
}

void VaultWindow::editEntry()
{
    EntryEditor::showModal();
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
            MessageBox::show(this, u"Error displaying file"_s, error, MessageBox::Icon::None);
    });
}

void VaultWindow::revealPassword()
{
    PasswordReveal::showModal();
}

void VaultWindow::showAbout()
{
    MessageBox::show(this, u"Ravlen 3.0 — пазител на пароли."_s, u"Инфо"_s, MessageBox::Icon::Information);
}

void VaultWindow::changeMasterPassword()
{
    MasterPasswordDialog::showModal();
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

QString VaultWindow::slotCaption() const
{
    return m_ui->slotLabel->text();
}

Slot VaultWindow::shownEntry() const
{
    return {m_ui->locationList->currentText(), m_ui->userNameEdit->text(), m_ui->passwordEdit->text()};
}

void VaultWindow::replaceSelectedEntry(const Slot& entry)
{
    m_entryReplaced = true;
    const int index = m_ui->locationList->currentIndex();
    if (index >= 0)
        m_ui->locationList->setItemText(index, entry.location);
    m_ui->userNameEdit->setText(entry.userName);
    m_ui->passwordEdit->setText(entry.password);
}
