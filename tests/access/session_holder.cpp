// A running program with a vault open, for tests that end it from outside. Takes the application folder,
// a user name and the master password; logs in through the login window as a user does, saves a new entry
// into slot 20 through the data window and prints "saved". With "--editor" it then leaves the entry editor
// open over the data window; with "--sealed" it runs with the sealed vault format; with "--failing-close"
// it removes the user's folder, so that the vault cannot go back, presses "Затвори" and prints "asking"
// once the close question is shown. SIGTERM, SIGHUP and SIGINT end it the way the program itself ends.
#include "LoginDriver.h"
#include "Program.h"
#include "VaultWindowDriver.h"

#include "access/LoginWindow.h"
#include "app/AppContext.h"
#include "app/Appearance.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&WindowRegistry::instance(),
                     &WindowRegistry::lastWindowUnloaded,
                     &app,
                     &QCoreApplication::quit,
                     Qt::QueuedConnection);
    Appearance::apply();
    bool leaveEditorOpen = false;
    bool failingClose = false;
    Settings settings;
    for (int i = 4; i < argc; ++i) {
        if (qstrcmp(argv[i], "--editor") == 0)
            leaveEditorOpen = true;
        else if (qstrcmp(argv[i], "--failing-close") == 0)
            failingClose = true;
        else if (qstrcmp(argv[i], "--sealed") == 0)
            settings.vaultFormat = Settings::VaultFormat::Sealed;
    }
    AppContext::set(AppFolder(QString::fromLocal8Bit(argv[1])), settings);
    Program program(app);
    program.endSessionOnSignals();

    LoginDriver::logIn(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    VaultWindow* vault = VaultWindow::loaded();
    if (!vault)
        return 3;
    QTest::keyClick(VaultWindowDriver::locationList(), Qt::Key_End);
    vault->replaceSelectedEntry({u"saved.example"_s, u"записан"_s, u"запазена"_s});
    VaultWindowDriver::saveButton()->click();
    const QString user = QString::fromLocal8Bit(argv[2]);
    QTimer::singleShot(0, [leaveEditorOpen, failingClose, user] {
        std::puts("saved");
        std::fflush(stdout);
        if (leaveEditorOpen)
            VaultWindowDriver::editEntryButton()->click();
        if (failingClose) {
            QDir(AppContext::folder().userFolder(user)).removeRecursively();
            auto* watch = new QTimer(qApp);
            QObject::connect(watch, &QTimer::timeout, [watch] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box && box->isVisible()) {
                    watch->stop();
                    std::puts("asking");
                    std::fflush(stdout);
                }
            });
            watch->start(10);
            VaultWindowDriver::closeButton()->click();
        }
    });
    return QApplication::exec();
}
