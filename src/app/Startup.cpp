#include "Startup.h"

#include "AppContext.h"
#include "AppFolderChoice.h"
#include "AppIcon.h"
#include "Appearance.h"
#include "CrashDumps.h"
#include "PlatformServices.h"
#include "QtTranslation.h"
#include "SingleInstance.h"
#include "StartupMessages.h"
#include "WindowRegistry.h"
#include "storage/SafeFile.h"

#include <QApplication>
#include <QIcon>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Held until the program ends, the closing sequence's hidden login window included.
std::unique_ptr<SingleInstance> runningInstance;

} // namespace

namespace Startup {

bool main(QApplication& app)
{
    CrashDumps::forbid();
    // Before anything is written: a file size limit must make a write fail with a message, not end the
    // program with the vault open.
    SafeFile::failWritesPastTheSizeLimit();
    QApplication::setApplicationName(u"Ravlen"_s);
    QGuiApplication::setDesktopFileName(u"ravlen"_s);
    QApplication::setWindowIcon(AppIcon::icon());
    // Before the first box: its buttons are Qt's texts too.
    QtTranslation::install(app);
    Appearance::apply();
    // A hidden login window finishes the closing sequence, so the last visible window closing is no
    // reason to end; the program ends when no window is loaded.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&WindowRegistry::instance(),
                     &WindowRegistry::lastWindowUnloaded,
                     &app,
                     &QCoreApplication::quit,
                     Qt::QueuedConnection);

    QString error;
    QString notice;
    const QString root = AppFolderChoice::choose(AppFolderChoice::systemPlaces(), &error, &notice);
    if (root.isEmpty()) {
        MessageBox::warning(nullptr, error);
        return false;
    }
    if (!notice.isEmpty())
        MessageBox::show(nullptr, notice, u"Ravlen"_s, MessageBox::Icon::Information);
    // Before any file of the folder is read or written: a second copy must leave them all alone.
    auto instance = std::make_unique<SingleInstance>(root);
    if (instance->acquire() != SingleInstance::Result::Acquired) {
        MessageBox::warning(nullptr, instance->message());
        return false;
    }
    // A broken lock was replaced: said once, and the program goes on.
    if (!instance->message().isEmpty())
        MessageBox::show(nullptr, instance->message(), u"Ravlen"_s, MessageBox::Icon::Information);
    runningInstance = std::move(instance);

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

} // namespace Startup
