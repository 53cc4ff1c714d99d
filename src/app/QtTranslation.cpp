#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace QtTranslation {

bool install(QCoreApplication& app)
{
    // Installed once, however often the start runs (the tests start it more than once).
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    // A bundled copy (the Windows package) comes before the system's.
    const QStringList folders {QCoreApplication::applicationDirPath() + u"/translations"_s,
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    auto* translator = new QTranslator(&app);
    for (const QString& folder : folders) {
        if (translator->load(bulgarian, u"qtbase"_s, u"_"_s, folder)
            && QCoreApplication::installTranslator(translator)) {
            installed = translator;
            return true;
        }
    }
    delete translator;
    return false;
}

} // namespace QtTranslation
