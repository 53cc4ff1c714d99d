#include "WebAddress.h"

using namespace Qt::StringLiterals;

namespace WebAddress {

QUrl check(const QString& location, QString* refusal)
{
    const QUrl url = QUrl::fromUserInput(location.trimmed());
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty())
        return url;
    if (refusal) {
        *refusal = location.trimmed().isEmpty() ? u"Няма адрес, който да бъде отворен."_s
                                                : u"„%1“ не е уеб адрес."_s.arg(location);
    }
    return {};
}

} // namespace WebAddress
