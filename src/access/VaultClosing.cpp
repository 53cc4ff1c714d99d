#include "VaultClosing.h"

#include "app/AppContext.h"
#include "app/PlatformServices.h"
#include "app/WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int WipeDelayMs = 1800;

VaultClosing* currentClosing = nullptr;

QString withReason(const QString& message, const QString& reason)
{
    return reason.isEmpty() ? message : message + u"\n\n"_s + reason;
}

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
    if (askUser
        && askToStayOpen(withReason(lead, reason) + u"\n\nДанните остават отворени, за да опитате отново. "_s + wayOut))
        return Outcome::StayOpen;
    if (!workFileLost)
        return Outcome::KeepWorkFile;
    if (m_session.closeFrom(lastSaved, &reason) != VaultSession::Error::None) {
        // Neither file can take the vault: the window keeps it, whatever was asked, while anyone can answer.
        MessageBox::warning(m_parent, withReason(u"Файлът на потребителя не може да бъде записан."_s, reason));
        return askUser && !m_endWithoutAsking ? Outcome::StayOpen : Outcome::KeepWorkFile;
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
    if (!m_session.wipe(&reason))
        MessageBox::warning(nullptr, withReason(u"Работният файл не може да бъде изчистен."_s, reason));
    // The last thing the program waited for: with no window left, it ends.
    if (currentClosing == this)
        currentClosing = nullptr;
    WindowRegistry::instance().remove(this);
    deleteLater();
}
