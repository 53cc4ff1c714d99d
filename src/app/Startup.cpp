#include "Startup.h"

#include "AppContext.h"
#include "Appearance.h"
#include "PlatformServices.h"
#include "WindowRegistry.h"
#include "access/Login.h"

#include <QApplication>

using namespace Qt::StringLiterals;

namespace Startup {

bool main(QApplication& app)
{
    QApplication::setApplicationName(u"Ravlen"_s);
    QApplication::setApplicationDisplayName(u"Ravlen"_s);
    Appearance::apply(app);
    // A hidden login window finishes the closing sequence, so the last visible window closing is no
    // reason to end; the program ends when no window is loaded.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&WindowRegistry::instance(),
                     &WindowRegistry::lastWindowUnloaded,
                     &app,
                     &QCoreApplication::quit,
                     Qt::QueuedConnection);

    const AppFolder folder(QCoreApplication::applicationDirPath());
    Settings settings;
    QString error;
    if (!Settings::load(folder.settingsFile(), &settings, &error)) {
        MessageBox::warning(nullptr, error);
        return false;
    }
    AppContext::set(folder, settings);

    Login::get().show();
    return true;
}

} // namespace Startup
