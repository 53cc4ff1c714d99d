/*
 * Starts the program and ends it from outside. run() goes through Startup::main, routes
 * termination signals to endSession, clears leftovers from the folder, offers back a vault an
 * earlier run left in the work file, and then shows the login window. endSession runs once. It
 * settles any open close question and closes modal widgets, then hands over to closeOpenWindows.
 * closeOpenWindows reschedules itself on a zero-delay timer until no nested event loop or close
 * question remains, then closes the vault window, the login and any pending wipe, and quits once
 * the WindowRegistry is empty.
 */
#include "ProgramStart.h"

#include "LoginWindow.h"
#include "VaultClosing.h"
#include "app/AppContext.h"
#include "app/PlatformServices.h"
#include "app/Startup.h"
#include "app/StartupMessages.h"
#include "app/TerminationSignals.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"
#include "storage/VaultSession.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Native separators, because the path is only shown to the user in messages.
QString workFileName()
{
    return QDir::toNativeSeparators(AppContext::folder().workFile());
}

void closeOpenWindows()
{
    // A modal window's loop, the close question's included, must have ended before the window under it
    // goes: run again from the top.
    VaultClosing* closing = VaultClosing::current();
    // A loop level above 1 means some modal exec() is still running; the zero-delay timer retries
    // after control returns to the main loop.
    if (QThread::currentThread()->loopLevel() > 1 || (closing && closing->isAsking())) {
        QTimer::singleShot(0, qApp, closeOpenWindows);
        return;
    }
    // Order matters: the vault window is closed before the login is unloaded, and only then is a
    // waiting closing finished.
    if (VaultWindow* vault = VaultWindow::loaded())
        vault->closeForShutdown();
    if (LoginWindow* login = LoginWindow::loaded())
        login->unload();
    // current() is read again rather than reusing closing, so a closing registered by the calls
    // above is also finished now.
    if (VaultClosing* waiting = VaultClosing::current())
        waiting->finishNow();
    // Anything still registered, such as a VaultClosing waiting for its wipe, keeps the program
    // running; it must remove itself from the registry for the program to end.
    if (WindowRegistry::instance().count() == 0)
        QCoreApplication::quit();
}

} // namespace

namespace ProgramStart {

bool run(QApplication& app)
{
    StartupMessages messages;
    if (!Startup::main(app))
        return false;
    // Before the first question: a signal while the offer is shown ends the program the usual way.
    endSessionOnSignals(app);
    // Runs before the offer, so the offer sees the folder without the leftovers.
    VaultSession::removeLeftovers(AppContext::folder());
    offerUnclosedVault();

    LoginWindow::instance().show();
    messages.end();
    return true;
}

void offerUnclosedVault()
{
    VaultSession session(AppContext::folder(), AppContext::settings().offset);
    QString user;
    QString reason;
    // On any error nothing is written. The warning tells the user the data stays in the work file.
    if (session.adoptUnclosed(&user, &reason) != VaultSession::Error::None) {
        MessageBox::warning(
            nullptr,
            reason + u"\nДанните остават в работния файл „%1“ и Ravlen няма да пише върху тях."_s.arg(workFileName()));
        return;
    }
    // An empty user means the work file held no unclosed vault.
    if (user.isEmpty())
        return;
    const bool putBack
        = MessageBox::ask(nullptr,
                          u"Последния път данните на „%1“ не бяха затворени и са останали в работния файл „%2“.\n\n"
                          u"Натиснете Enter, за да бъдат върнати във файла на потребителя."_s.arg(user, workFileName()),
                          u"Върни"_s,
                          u"Не сега"_s);
    // "Не сега" leaves the work file untouched until the next start.
    if (!putBack)
        return;
    // The wipe comes only after close succeeded, so the work file is never cleared while it holds
    // the only copy.
    if (session.close(&reason) != VaultSession::Error::None) {
        MessageBox::warning(nullptr,
                            u"Данните на „%1“ не могат да бъдат върнати във файла на потребителя.\n\n%2\n\n"
                            u"Те остават в работния файл до следващото стартиране."_s.arg(user, reason));
        return;
    }
    if (!session.wipe(&reason))
        MessageBox::warning(nullptr, u"Работният файл не може да бъде изчистен.\n\n"_s + reason);
}

void endSessionOnSignals(QApplication& app)
{
    // Parented to app, so it lives as long as the application object.
    auto* termination = new TerminationSignals(&app);
    QObject::connect(termination, &TerminationSignals::received, &app, [] { endSession(); });
}

void endSession()
{
    // Repeated signals, such as SIGTERM followed by SIGINT, find the flag set and do nothing.
    static bool ending = false;
    if (ending)
        return;
    ending = true;
    // A close question that is open gets the answer that asks nothing more and loses nothing.
    if (VaultClosing* closing = VaultClosing::current())
        closing->finishNow();
    // Capped at 16 passes, so a modal widget that refuses to close cannot hold the loop forever.
    for (int i = 0; i < 16 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
    QTimer::singleShot(0, qApp, closeOpenWindows);
}

} // namespace ProgramStart
