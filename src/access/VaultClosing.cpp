#include "VaultClosing.h"

#include "app/AppContext.h"
#include "app/Clipboard.h"
#include "app/MessageBox.h"
#include "app/WindowRegistry.h"
#include "storage/FileMessages.h"

#include <QApplication>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int WipeDelayMs = 1800;

VaultClosing* currentClosing = nullptr;

} // namespace

VaultClosing::VaultClosing(VaultSession session, QWidget* parent)
    : m_session(std::move(session))
    , m_parent(parent)
{
    m_timer.setInterval(WipeDelayMs);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &VaultClosing::wipe);
    currentClosing = this;
    WindowRegistry::instance().add(this);
}

VaultClosing::~VaultClosing()
{
    if (currentClosing == this)
        currentClosing = nullptr;
}

VaultClosing* VaultClosing::current()
{
    return currentClosing;
}

std::optional<VaultSession>
VaultClosing::close(VaultSession session, const Vault& lastSaved, QWidget* parent, bool askUser)
{
    // Registered from the start: while the question is open the closing is what the program waits for.
    auto* closing = new VaultClosing(std::move(session), parent);
    Clipboard::clear();
    switch (closing->putBack(lastSaved, askUser)) {
    case Outcome::PutBack:
        if (askUser)
            closing->m_timer.start();
        else
            closing->wipe();
        return std::nullopt;
    case Outcome::StayOpen: {
        std::optional<VaultSession> kept(std::move(closing->m_session));
        delete closing;
        return kept;
    }
    case Outcome::KeepWorkFile:
        // Nothing is wiped: the work file is not the program's to wipe, or the next start puts it back.
        delete closing;
        return std::nullopt;
    }
    return std::nullopt;
}

void VaultClosing::finishNow()
{
    if (m_asking) {
        m_endWithoutAsking = true;
        return;
    }
    if (m_timer.isActive())
        wipe();
}

VaultClosing::Outcome VaultClosing::putBack(const Vault& lastSaved, bool askUser)
{
    QString reason;
    const VaultSession::Error error = m_session.close(&reason);
    if (error == VaultSession::Error::None)
        return Outcome::PutBack;
    // A work file that is gone, unreadable or changed by someone else is never scrambled into the vault;
    // what the window last saved is the user's vault.
    const bool workFileLost = error != VaultSession::Error::VaultUnwritable;
    const QString user = m_session.userName();
    QString prompt;
    if (workFileLost) {
        prompt = u"Трезорът на „%1“ не е затворен: файлът Data1.dat, от който Ravlen го връща, %2. %3\n\n"
                 u"Нищо не е загубено: трезорът остава отворен. Ако го затворите въпреки това, в трезора на „%1“ "
                 u"ще бъде записано това, което е записано с „Запиши“ в този прозорец, а файлът Data1.dat няма да "
                 u"бъде променян."_s.arg(user,
                                         error == VaultSession::Error::WorkFileUnreadable
                                             ? u"не може да бъде прочетен"_s
                                             : u"е променен от друга програма"_s,
                                         reason);
    } else {
        prompt = u"Трезорът на „%1“ не е затворен: не може да бъде записан в своя файл, който остава такъв, "
                 u"какъвто беше. %2\n\nНищо не е загубено: трезорът остава отворен. %3\n\nАко го затворите "
                 u"въпреки това, записаното остава във файла Data1.dat, където паролите могат да бъдат прочетени, "
                 u"и при следващото стартиране Ravlen ще предложи да го върне в трезора на „%1“."_s.arg(
                     user, reason, FileMessages::retryStep(reason, u"затворете прозореца отново"_s));
    }
    if (askUser && askToStayOpen(prompt))
        return Outcome::StayOpen;
    if (!workFileLost)
        return Outcome::KeepWorkFile;
    if (m_session.closeFrom(lastSaved, &reason) != VaultSession::Error::None) {
        // Neither file can take the vault: the window keeps it, whatever was asked, while anyone can answer.
        const bool stayOpen = askUser && !m_endWithoutAsking;
        MessageBox::warning(m_parent,
                            u"Трезорът на „%1“ не може да бъде записан в своя файл. %2\n\n%3"_s.arg(
                                user,
                                reason,
                                stayOpen ? u"Нищо не е загубено: трезорът остава отворен. "_s
                                        + FileMessages::retryStep(reason, u"затворете прозореца отново"_s)
                                         : u"Файлът на трезора остава такъв, какъвто беше."_s));
        return stayOpen ? Outcome::StayOpen : Outcome::KeepWorkFile;
    }
    m_session.abandon();
    return Outcome::KeepWorkFile;
}

bool VaultClosing::askToStayOpen(const QString& prompt)
{
    // The answer that keeps the window open gives the user back the place they were in, not the window's
    // first control.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    m_asking = true;
    const bool stay = MessageBox::askSafely(m_parent, prompt, u"Не затваряй"_s, u"Затвори въпреки това"_s);
    m_asking = false;
    // A program being ended while the question was open closes without asking, losing nothing.
    if (m_endWithoutAsking)
        return false;
    if (stay && focus)
        focus->setFocus(Qt::OtherFocusReason);
    return stay;
}

void VaultClosing::wipe()
{
    m_timer.stop();
    QString reason;
    const QString user = m_session.userName();
    if (!m_session.wipe(&reason))
        MessageBox::warning(nullptr,
                            u"Трезорът на „%1“ е затворен и записан, но файлът Data1.dat не може да бъде изчистен и "
                            u"паролите в него остават четими. %2\n\nПри следващото стартиране Ravlen ще предложи да "
                            u"го върне и ще го изчисти."_s.arg(user, reason));
    // The last thing the program waited for: with no window left, it ends.
    if (currentClosing == this)
        currentClosing = nullptr;
    WindowRegistry::instance().remove(this);
    deleteLater();
}
