/*
 * The data window reads the vault's twenty slots from the work file into m_slots and shows one at
 * a time, chosen by the Ind cell. It writes them back through Save_Click. The combo box, Ind and
 * the boxes drive each other: a pick sets Ind, and Ind's change fills the user name and password
 * boxes from that slot. m_vaultRead guards every write, so blank slots never reach the work file.
 * Closing hands the vault path to Login; a failure there keeps the window open.
 */
#include "DataPass.h"
#include "ui_DataPass.h"

#include "AddItem.h"
#include "SettPas.h"
#include "Vij.h"
#include "access/Login.h"
#include "app/AppContext.h"
#include "app/PlatformServices.h"
#include "storage/WorkFile.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int ClientWidth = 332; // 4980 twips
constexpr int ClientHeight = 239; // 3585 twips

} // namespace

DataPass::DataPass()
    : QMainWindow(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                      | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_ui(new Ui::DataPass)
{
    m_ui->setupUi(this);
    centralWidget()->setFixedSize(ClientWidth, ClientHeight);
    // The height adds the menu bar's height at this width, so the central area keeps its full 332
    // by 239.
    setFixedSize(ClientWidth, ClientHeight + menuBar()->heightForWidth(ClientWidth));
    m_ui->cmdAdd->setFocus();
    m_ui->Text3->installEventFilter(this);

    connect(&txtP, &StateCell::changed, this, &DataPass::txtP_Change);
    connect(&Ind, &StateCell::changed, this, &DataPass::Ind_Change);
    connect(m_ui->Text1, &QComboBox::activated, this, &DataPass::Text1_Click);
    connect(m_ui->Text1, &QComboBox::currentIndexChanged, this, [this] {
        if (m_settingText1Index)
            Text1_Click();
    });
    connect(m_ui->cmdSaveData, &QPushButton::clicked, this, &DataPass::cmdSaveData_Click);
    connect(m_ui->mnuSave, &QAction::triggered, this, &DataPass::cmdSaveData_Click);
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &DataPass::cmdAdd_Click);
    connect(m_ui->mnuEditData, &QAction::triggered, this, &DataPass::cmdAdd_Click);
    connect(m_ui->Copy1, &QPushButton::clicked, this, &DataPass::Copy1_Click);
    connect(m_ui->Copy2, &QPushButton::clicked, this, &DataPass::Copy2_Click);
    connect(m_ui->GoHtml, &QPushButton::clicked, this, &DataPass::GoHtml_Click);
    connect(m_ui->mnuAuthor, &QAction::triggered, this, &DataPass::mnuAuthor_Click);
    connect(m_ui->mnuPasswordChange, &QAction::triggered, this, &DataPass::mnuPasswordChange_Click);
    connect(m_ui->Unloadd, &QPushButton::clicked, this, &DataPass::Unloadd_Click);
    connect(m_ui->mnuExit, &QAction::triggered, this, &DataPass::Unloadd_Click);
}

DataPass::~DataPass() = default;

void DataPass::formLoad()
{
    // Open_Click fills m_slots before the list is built; if the read fails, the slots keep their
    // initial values and m_vaultRead stays false.
    Open_Click();
    for (const Slot& slot : m_slots)
        m_ui->Text1->addItem(slot.location);
    {
        // Appending to an empty list selects its first item on its own; the list starts with none selected.
        const QSignalBlocker blocker(m_ui->Text1);
        m_ui->Text1->setCurrentIndex(-1);
    }
    // Index 0 goes through setText1Index so Text1_Click runs and sets Ind to "1", and it opens the
    // entry editor if slot 1's location is empty; the next two lines fill the boxes from slot 1
    // directly as well.
    setText1Index(0);
    m_ui->Text2->setText(m_slots[0].userName);
    m_ui->Text3->setText(m_slots[0].password);
}

bool DataPass::formUnload()
{
    // A vault that was never read has nothing to put back, and the work file holds no vault to close:
    // the vault file keeps what it holds, and the window must still be able to close.
    if (!m_vaultRead) {
        Clipboard::clear();
        return true;
    }
    Login& l = Login::get();
    l.CommonDialog2.FileName = textPach.text();
    // The clipboard is cleared on both paths, so a copied user name or password does not outlive
    // the window.
    Clipboard::clear();
    l.Timer1->start();
    l.Zap.setText(u"1"_s);
    if (l.closingFailed()) {
        // The vault could not be put back: the data window stays open with everything it holds.
        l.Timer1->stop();
        l.unload();
        return false;
    }
    return true;
}

bool DataPass::Open_Click()
{
    VaultText vault;
    QString error;
    // On failure m_slots and txtP are left as they were, and m_vaultRead stays false, so no later
    // save can write blanks.
    if (!WorkFile::readVault(AppContext::folder(), &vault, &error)) {
        MessageBox::warning(this, u"Данните не могат да бъдат прочетени.\n"_s + error);
        return false;
    }
    m_slots = vault.slotList;
    m_vaultRead = true;
    // If the text changes, txtP_Change runs Save_Click at once; m_vaultRead is set just before, so
    // that write is not refused.
    txtP.setText(vault.masterPassword);
    return true;
}

bool DataPass::Save_Click()
{
    if (!m_vaultRead) {
        MessageBox::warning(this, u"Данните не бяха прочетени, затова не се записва нищо."_s);
        // The flag drops here too, so workFileSaved() does not report an earlier successful write.
        m_workFileSaved = false;
        return false;
    }
    VaultText vault;
    vault.masterPassword = txtP.text();
    vault.slotList = m_slots;
    QString error;
    m_workFileSaved = WorkFile::writeVault(AppContext::folder(), vault, &error);
    if (!m_workFileSaved)
        MessageBox::warning(this, u"Данните не могат да бъдат записани.\n"_s + error);
    return m_workFileSaved;
}

void DataPass::setText1Index(int index)
{
    m_settingText1Index = true;
    m_ui->Text1->setCurrentIndex(index);
    m_settingText1Index = false;
}

Slot& DataPass::selectedSlot()
{
    // Ind is text, so anything out of range or not a number is clamped: "0" or "abc" (toInt gives
    // 0) picks slot 1, and "25" picks slot 20.
    const int number = std::clamp(Ind.text().toInt(), 1, VaultText::SlotCount);
    return m_slots[number - 1];
}

void DataPass::Text1_Click()
{
    // Ind counts from 1; with nothing selected (index -1) it becomes "0", which selectedSlot
    // clamps to slot 1.
    Ind.setText(QString::number(m_ui->Text1->currentIndex() + 1));
    // An empty location opens the entry editor at once for that slot.
    if (m_ui->Text1->currentText().isEmpty())
        cmdAdd_Click();
}

void DataPass::Ind_Change()
{
    // Label4 also supplies the entry editor's title through slotCaption().
    m_ui->Label4->setText(u"Данни: "_s + Ind.text() + u" / 20"_s);
    const Slot& slot = selectedSlot();
    m_ui->Text2->setText(slot.userName);
    m_ui->Text3->setText(slot.password);
}

void DataPass::txtP_Change()
{
    Save_Click();
}

void DataPass::cmdSaveData_Click()
{
    // The slot takes what the boxes show; if the write then fails, m_slots keeps the new values
    // while the work file keeps the old ones.
    selectedSlot() = {m_ui->Text1->currentText(), m_ui->Text2->text(), m_ui->Text3->text()};
    Save_Click();
}

void DataPass::cmdAdd_Click()
{
    AddItem::showModal();
}

void DataPass::Copy1_Click()
{
    Clipboard::clear();
    Clipboard::putSecret(m_ui->Text2->text());
}

void DataPass::Copy2_Click()
{
    Clipboard::clear();
    Clipboard::putSecret(m_ui->Text3->text());
}

void DataPass::GoHtml_Click()
{
    QString error;
    if (!Browser::open(m_ui->Text1->currentText(), &error))
        MessageBox::show(this, u"Error displaying file"_s, error, MessageBox::Icon::None);
}

void DataPass::Text3_DblClick()
{
    Vij::showModal();
}

void DataPass::mnuAuthor_Click()
{
    MessageBox::show(this, u"Ravlen 3.0 — пазител на пароли."_s, u"Инфо"_s, MessageBox::Icon::Information);
}

void DataPass::mnuPasswordChange_Click()
{
    SettPas::showModal();
}

void DataPass::Unloadd_Click()
{
    unload();
}

void DataPass::closeEvent(QCloseEvent* event)
{
    // The close is ignored and left to unload(), so formUnload can refuse it when the vault cannot
    // be put back.
    event->ignore();
    unload();
}

bool DataPass::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->Text3 && event->type() == QEvent::MouseButtonDblClick)
        Text3_DblClick();
    // The keyboard's way to the reveal: the window has no default button, so Enter in the password box
    // has no other use.
    if (watched == m_ui->Text3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Text3_DblClick();
            // Enter is consumed so it goes no further, while a double click is passed on after the
            // reveal opens.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QString DataPass::slotCaption() const
{
    return m_ui->Label4->text();
}

QString DataPass::selectedLocation() const
{
    return m_ui->Text1->currentText();
}

int DataPass::selectedIndex() const
{
    return m_ui->Text1->currentIndex();
}

void DataPass::replaceSelectedLocation(const QString& location)
{
    const int index = m_ui->Text1->currentIndex();
    // With no selection (index -1) there is no item to rename, and nothing changes.
    if (index >= 0)
        m_ui->Text1->setItemText(index, location);
}

QString DataPass::shownUserName() const
{
    return m_ui->Text2->text();
}

void DataPass::setShownUserName(const QString& userName)
{
    m_ui->Text2->setText(userName);
}

QString DataPass::shownPassword() const
{
    return m_ui->Text3->text();
}

void DataPass::setShownPassword(const QString& password)
{
    m_ui->Text3->setText(password);
}
