#include "Program.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "access/VaultRecovery.h"
#include "app/AppContext.h"
#include "app/AppFolderChoice.h"
#include "app/AppIcon.h"
#include "app/Appearance.h"
#include "app/Clipboard.h"
#include "app/CrashDumps.h"
#include "app/MessageBox.h"
#include "app/QtTranslation.h"
#include "app/SingleInstance.h"
#include "app/StartupMessages.h"
#include "app/TerminationSignals.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"
#include "storage/SafeFile.h"
#include "storage/UserList.h"
#include "storage/VaultSession.h"

#include <QApplication>
#include <QIcon>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

Program::Program(QApplication& app)
    : m_app(app)
{
}

Program::~Program() = default;

bool Program::start()
{
    StartupMessages messages;
    if (!startFrame())
        return false;
    VaultSession::removeLeftovers(AppContext::folder());
    // Installed before anything is asked: a signal during the offer ends the program the usual way.
    endSessionOnSignals();
    QString setAside;
    VaultRecovery::offerUnclosedVault(nullptr, &setAside);
    UserList users;
    if (UserList::read(AppContext::folder().userListFile(), &users, nullptr)) {
        for (const QString& user : users.names + users.unlisted) {
            if (m_ending)
                break;
            VaultRecovery::offerSetAsideVaults(nullptr, user, setAside);
        }
    }
    if (m_ending) {
        // A signal answered the offer: the program ends as soon as it runs, with no window.
        QTimer::singleShot(0, &m_app, &QCoreApplication::quit);
        return true;
    }

    auto* login = new LoginWindow;
    login->load();
    login->show();
    m_login = login;
    messages.end();
    return true;
}

bool Program::startFrame()
{
    CrashDumps::forbid();
    // Before anything is written: a file size limit must make a write fail with a message, not end the
    // program with the vault open.
    SafeFile::failWritesPastTheSizeLimit();
    QApplication::setApplicationName(u"Ravlen"_s);
    QGuiApplication::setDesktopFileName(u"ravlen"_s);
    QApplication::setWindowIcon(AppIcon::icon());
    // Before the first box: its buttons are Qt's texts too.
    QtTranslation::install(m_app);
    Appearance::apply();
    // A hidden login window finishes the closing sequence, so the last visible window closing is no
    // reason to end; the program ends when no window is loaded.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&WindowRegistry::instance(),
                     &WindowRegistry::lastWindowUnloaded,
                     &m_app,
                     &QCoreApplication::quit,
                     Qt::QueuedConnection);

    QString error;
    QString notice;
    QString root;
    if (!AppFolderChoice::choose(AppFolderChoice::systemPlaces(), &root, &error, &notice)) {
        MessageBox::warning(nullptr, error);
        return false;
    }
    if (!notice.isEmpty())
        MessageBox::show(nullptr, MessageBox::Icon::Information, u"Ravlen"_s, notice);
    // Before any file of the folder is read or written: a second copy must leave them all alone.
    auto instance = std::make_unique<SingleInstance>(root);
    if (instance->acquire(&error, &notice) != SingleInstance::Result::Acquired) {
        MessageBox::warning(nullptr, error);
        return false;
    }
    // A broken lock was replaced: said once, and the program goes on.
    if (!notice.isEmpty())
        MessageBox::show(nullptr, MessageBox::Icon::Information, u"Ravlen"_s, notice);
    m_runningInstance = std::move(instance);

    const AppFolder folder(root);
    Settings settings;
    if (!Settings::load(folder.settingsFile(), &settings, &error)) {
        MessageBox::warning(nullptr, error);
        return false;
    }
    AppContext::set(folder, settings);
    Clipboard::setClearAfterSeconds(settings.clipboardSeconds);
    return true;
}

void Program::endSessionOnSignals()
{
    auto* termination = new TerminationSignals(&m_app);
    QObject::connect(termination, &TerminationSignals::received, &m_app, [this] { endSession(); });
}

void Program::endSession()
{
    if (m_ending)
        return;
    m_ending = true;
    // A close question that is open gets the answer that asks nothing more and loses nothing.
    if (VaultClosing* closing = VaultClosing::current())
        closing->finishNow();
    for (int i = 0; i < 16 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    QTimer::singleShot(0, &m_app, [this] { closeOpenWindows(); });
}

void Program::closeOpenWindows()
{
    // A modal window's loop, the close question's included, must have ended before the window under it
    // goes: run again from the top.
    VaultClosing* closing = VaultClosing::current();
    if (QThread::currentThread()->loopLevel() > 1 || (closing && closing->isAsking())) {
        QTimer::singleShot(0, &m_app, [this] { closeOpenWindows(); });
        return;
    }
    if (VaultWindow* vault = VaultWindow::loaded())
        vault->closeForShutdown();
    if (m_login)
        m_login->unload();
    if (VaultClosing* waiting = VaultClosing::current())
        waiting->finishNow();
    if (WindowRegistry::instance().count() == 0)
        QCoreApplication::quit();
}
