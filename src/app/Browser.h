#pragma once

#include <QString>

#include <functional>

class QObject;
class QUrl;

// The desktop's web browser. Tests take it over before it reaches the system.
namespace Browser {

// Whether the location went to the browser; when not, a description of the failure.
using Result = std::function<void(bool opened, const QString& error)>;

// Hands a location to the desktop's web browser through xdg-open, read as a browser's address bar reads
// it ("example.com" becomes a web address). A location that is not a web address is not handed on, and
// done is told so at once. Otherwise this returns at once and done is told later, from the event loop,
// with xdg-open's own failure when it fails within a moment; never after context is gone. The browser
// runs on after this program ends. On Windows the address goes to the default browser through the shell.
// Each system's way of starting the browser is a file of its own (BrowserPosix.cpp, BrowserWindows.cpp).
void open(const QString& location, QObject* context, Result done);

// Tests: the program started in place of xdg-open; an empty text restores it.
void setHelperProgram(const QString& program);

// Tests: while set, links go to the opener instead of the desktop.
void setOpener(std::function<bool(const QUrl& url, QString* error)> opener);

} // namespace Browser
