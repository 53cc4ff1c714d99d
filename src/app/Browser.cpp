// What opening a location means on every system: only a web address goes out, and a test's opener
// takes it before the system does.
#include "Browser.h"

#include "BrowserStart.h"
#include "WebAddress.h"

#include <QUrl>

namespace {

std::function<bool(const QUrl&, QString*)>& browserOpener()
{
    static std::function<bool(const QUrl&, QString*)> opener;
    return opener;
}

} // namespace

namespace Browser {

void open(const QString& location, QObject* context, Result done)
{
    QUrl url;
    QString refusal;
    if (!WebAddress::check(location, &url, &refusal)) {
        done(false, refusal);
        return;
    }
    if (browserOpener()) {
        QString error;
        const bool opened = browserOpener()(url, &error);
        done(opened, opened ? QString() : error);
        return;
    }
    start(url, context, std::move(done));
}

void setOpener(std::function<bool(const QUrl& url, QString* error)> opener)
{
    browserOpener() = std::move(opener);
}

} // namespace Browser
