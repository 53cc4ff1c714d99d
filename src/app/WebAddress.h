#pragma once

#include <QString>
#include <QUrl>

// What "Отиди" may hand to a web browser, on every system: a web address and nothing else.
namespace WebAddress {

// Puts the location into *url as the address that goes out: http or https with a host, trimmed as the user
// sees it. Otherwise false, and *error says why in the user's words. A file: link or a program's path would
// make the browser or the shell open or run something on this machine.
bool check(const QString& location, QUrl* url, QString* error);

} // namespace WebAddress
