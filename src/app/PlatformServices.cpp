#include "PlatformServices.h"

#include "MessageDialog.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const MessageBox::Shown&)>& messageHandler()
{
    static std::function<void(const MessageBox::Shown&)> handler;
    return handler;
}

std::function<bool(const QUrl&, QString*)>& browserOpener()
{
    static std::function<bool(const QUrl&, QString*)> opener;
    return opener;
}

} // namespace

namespace MessageBox {

void show(QWidget* parent, const QString& prompt, const QString& title, Icon icon)
{
    if (messageHandler()) {
        messageHandler()({prompt, title, icon});
        return;
    }
    // A box over a hidden window (the closing sequence) must still be seen.
    MessageDialog box(icon, title, prompt, parent && parent->isVisible() ? parent : nullptr);
    box.exec();
}

void warning(QWidget* parent, const QString& prompt)
{
    show(parent, prompt, u"Ravlen"_s, Icon::Warning);
}

void setHandler(std::function<void(const Shown&)> handler)
{
    messageHandler() = std::move(handler);
}

} // namespace MessageBox

namespace Browser {

bool open(const QString& location, QString* error)
{
    const QUrl url = QUrl::fromUserInput(location.trimmed());
    const QString scheme = url.scheme().toLower();
    // Only web addresses go out: a file: link or a program path would make the browser open or run
    // something on this machine.
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) {
        if (error)
            *error = location.trimmed().isEmpty() ? u"Няма адрес, който да бъде отворен."_s
                                                  : u"„%1“ не е уеб адрес."_s.arg(location);
        return false;
    }
    if (browserOpener())
        return browserOpener()(url, error);
    if (!QDesktopServices::openUrl(url)) {
        if (error)
            *error = u"Уеб браузърът не можа да бъде стартиран."_s;
        return false;
    }
    return true;
}

void setOpener(std::function<bool(const QUrl& url, QString* error)> opener)
{
    browserOpener() = std::move(opener);
}

} // namespace Browser
