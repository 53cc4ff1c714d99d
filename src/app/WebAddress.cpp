/*
 * Accepts a typed location as the outgoing web address only when it parses as http or https with a
 * host.
 */
#include "WebAddress.h"

#include "storage/Failure.h"

using namespace Qt::StringLiterals;

namespace WebAddress {

bool check(const QString& location, QUrl* url, QString* error)
{
    const QUrl address = QUrl::fromUserInput(location.trimmed());
    const QString scheme = address.scheme().toLower();
    if (address.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !address.host().isEmpty()) {
        *url = address;
        return true;
    }
    // On refusal *url is emptied, so no earlier address can go out; a blank location gets its own
    // message.
    url->clear();
    return fail(error,
                location.trimmed().isEmpty() ? u"Няма адрес, който да бъде отворен."_s
                                             : u"„%1“ не е уеб адрес."_s.arg(location));
}

} // namespace WebAddress
