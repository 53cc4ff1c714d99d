#include "Login.h"
#include "ui_Login.h"

#include "access/NewUser.h"
#include "app/AppContext.h"
#include "app/AppIcon.h"
#include "app/PlatformServices.h"
#include "editor/DataPass.h"
#include "storage/Cp1251.h"
#include "storage/TextFile.h"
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

const QString CrLf = u"\r\n"_s;

QString withReason(const QString& message, const QString& reason)
{
    return reason.isEmpty() ? message : message + u"\n\n"_s + reason;
}

} // namespace

Login::Login()
    : m_ui(new Ui::Login)
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(258, 196);

    // The style would draw the open list as a menu in the window colour; as a list it keeps the
    // light yellow of the closed one.
    m_ui->User->setItemDelegate(new QStyledItemDelegate(m_ui->User));

    m_ui->Image2->setPixmap(AppIcon::picture(u":/images/user.png"_s, QSize(32, 32)));
    m_ui->Image1->setPixmap(AppIcon::picture(u":/images/key.png"_s, QSize(32, 32)));

    Timer1 = new QTimer(this);
    Timer1->setInterval(1800);
    Timer1->setSingleShot(true);

    // A pick by mouse, keys or wheel comes as activated; the window itself never changes the pick.
    connect(m_ui->User, &QComboBox::activated, this, &Login::User_Click);
    connect(m_ui->Check1, &QCheckBox::toggled, this, &Login::Check1_Click);
    connect(m_ui->Command1, &QPushButton::clicked, this, &Login::Command1_Click);
    connect(m_ui->NewUsers, &QPushButton::clicked, this, &Login::NewUsers_Click);
    connect(m_ui->Command2, &QPushButton::clicked, this, &Login::Command2_Click);
    connect(&Zap, &StateCell::changed, this, &Login::Zap_Change);
    connect(Timer1, &QTimer::timeout, this, &Login::Timer1_Timer);
}

Login::~Login() = default;

void Login::formLoad()
{
    UserList list;
    if (!UserList::read(AppContext::folder().userListFile(), &list, nullptr))
        list = UserList::parse({}, false);
    Ind.setText(list.count);
    {
        // A list that gets its first item selects it by itself; nobody has picked a user yet.
        const QSignalBlocker blocker(m_ui->User);
        m_ui->User->addItems(list.names);
        m_ui->User->setCurrentIndex(-1);
    }
    m_ui->Command1->setEnabled(false);
}

bool Login::appendUser(const QString& name, QString* error)
{
    const QString oldCount = Ind.text();
    const int selected = m_ui->User->currentIndex();
    {
        const QSignalBlocker blocker(m_ui->User);
        m_ui->User->addItem(name);
        m_ui->User->setCurrentIndex(selected);
    }
    UserList list;
    list.count = oldCount;
    list.count = QString::number(list.countValue() + 1);
    Ind.setText(list.count);
    list.names = userNames();
    if (list.write(AppContext::folder().userListFile(), error))
        return true;

    const QSignalBlocker blocker(m_ui->User);
    m_ui->User->removeItem(m_ui->User->count() - 1);
    m_ui->User->setCurrentIndex(selected);
    Ind.setText(oldCount);
    return false;
}

QStringList Login::userNames() const
{
    QStringList names;
    for (int i = 0; i < m_ui->User->count(); ++i)
        names.append(m_ui->User->itemText(i));
    return names;
}

void Login::closeEvent(QCloseEvent* event)
{
    event->ignore();
    unload();
}

void Login::keyPressEvent(QKeyEvent* event)
{
    // Enter anywhere but on another button presses the default button, as the user list and the
    // password box pass it on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_ui->Command1->isEnabled())
            m_ui->Command1->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Login::User_Click()
{
    const QString path = AppContext::folder().vaultFile(m_ui->User->currentText());
    CommonDialog1.FileName = path;
    CommonDialog2.FileName = path;
    m_ui->Command1->setEnabled(true);
}

void Login::Check1_Click()
{
    m_ui->Text1->setEchoMode(m_ui->Check1->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void Login::NewUsers_Click()
{
    NewUser::showModal();
}

void Login::Command2_Click()
{
    QString error;
    if (!WorkFile::writeMarker(AppContext::folder(), Zap.text(), &error))
        MessageBox::warning(this, withReason(u"Работният файл не може да бъде изчистен."_s, error));
    unload();
}

void Login::Timer1_Timer()
{
    Command2_Click();
}

bool Login::Open_Click()
{
    const QString path = CommonDialog1.FileName;
    if (path.isEmpty())
        return false;
    QByteArray plain;
    QString error;
    const bool decoded = VaultCodec::decodeFile(path, AppContext::settings().offset, &plain, &error);
    CommonDialog1.FileName.clear();
    if (!decoded) {
        MessageBox::show(this, u"Error Opening File"_s, error, MessageBox::Icon::None);
        return false;
    }
    Normal = Cp1251::decode(plain);
    return true;
}

bool Login::Save_Click(QString* error)
{
    if (CommonDialog2.FileName.isEmpty()) {
        if (error)
            *error = u"Не е посочен файл на потребителя."_s;
        return false;
    }
    const int offset = AppContext::settings().offset;
    if (!VaultCodec::encodeFile(CommonDialog2.FileName, Crypt.text(), offset, error))
        return false;
    Crypt.setText(VaultCodec::scramble(Crypt.text(), offset));
    return true;
}

bool Login::Open_n_Click(QString* error)
{
    CommonDialog1.FileName = AppContext::folder().workFile();
    const bool loaded = Crypt.loadFile(CommonDialog1.FileName, error);
    CommonDialog1.FileName.clear();
    return loaded;
}

bool Login::SaveN_Click(QString* error)
{
    CommonDialog1.FileName = AppContext::folder().workFile();
    FieldWriter writer;
    writer.printLine(Normal);
    return WorkFile::writeText(AppContext::folder(), writer.data(), error);
}

void Login::Command1_Click()
{
    User_Click();
    // Whatever an earlier attempt decoded must never stand in for this user's vault.
    Normal.clear();
    if (!Open_Click())
        return;

    const QByteArray text = VaultCodec::withoutLineEndResidue(Cp1251::encode(Normal), AppContext::settings().offset);
    VaultText vault;
    QString error;
    if (!VaultText::parse(text, &vault, &error)) {
        Normal.clear();
        MessageBox::warning(this, u"Файлът на потребителя е повреден или непълен и не може да бъде отворен."_s);
        return;
    }

    // Compared before anything is written, so that a wrong password never leaves the vault in the
    // work file. Stored passwords are in composed form; so is what is compared with them.
    const QString typed = m_ui->Text1->text().normalized(QString::NormalizationForm_C);
    if (vault.masterPassword != typed) {
        Normal.clear();
        if (!WorkFile::writeMarker(AppContext::folder(), Zap.text(), &error))
            MessageBox::warning(this, withReason(u"Работният файл не може да бъде изчистен."_s, error));
        MessageBox::warning(this, u"Грешна парола"_s);
        return;
    }

    const bool printed = SaveN_Click(&error);
    // The work file now holds the vault; the login window keeps no copy of it while the data window
    // loads, which may wait on the entry editor for as long as the user likes.
    Normal.clear();
    if (!printed) {
        MessageBox::warning(this, withReason(u"Работният файл не може да бъде записан."_s, error));
        return;
    }
    VaultText written;
    if (!WorkFile::readVault(AppContext::folder(), &written, &error)) {
        WorkFile::writeMarker(AppContext::folder(), Zap.text(), nullptr);
        MessageBox::warning(this, withReason(u"Работният файл не може да бъде прочетен."_s, error));
        return;
    }
    txtP.setText(written.masterPassword);

    DataPass::get().show();
    Zap.setText(u"2"_s);
    DataPass::get().textPach.setText(CommonDialog2.FileName);
    unload();
}

void Login::Zap_Change()
{
    if (Zap.text() != u"1"_s)
        return;
    QString error;
    if (!Open_n_Click(&error)) {
        failClosing(withReason(u"Работният файл не може да бъде прочетен, затова данните не са записани във файла "
                               u"на потребителя. Файлът е оставен непроменен."_s,
                               error));
        return;
    }
    // Only a whole vault goes back: anything else in the work file (a marker, a truncated text) would
    // replace the user's vault for good.
    VaultText vault;
    const QByteArray text = VaultCodec::withoutLineEndResidue(Crypt.text(), AppContext::settings().offset);
    if (!VaultText::parse(text, &vault, &error)) {
        failClosing(u"Работният файл не съдържа всички данни, затова файлът на потребителя е оставен непроменен. "
                    u"Натиснете „Запиши“, за да бъдат записани отново."_s);
        return;
    }
    if (!Save_Click(&error))
        failClosing(withReason(u"Файлът на потребителя не може да бъде записан и е оставен непроменен."_s, error));
}

void Login::failClosing(const QString& reason)
{
    // The work file still holds the only copy of the vault's latest state: it must not be wiped.
    Timer1->stop();
    m_closingFailed = true;
    QWidget* parent = DataPass::loaded() ? static_cast<QWidget*>(DataPass::loaded()) : this;
    MessageBox::warning(parent, reason + u"\nДанните остават отворени; опитайте да ги затворите отново."_s);
}
