#pragma once

#include <QString>

#include <chrono>
#include <functional>

class QObject;
class QUrl;

class QWidget;

// Message boxes, the clipboard and the web browser: the program's only contact with the desktop.
// Tests take each of them over before it reaches the screen or the system.
namespace MessageBox {

enum class Icon { None, Information, Warning };

struct Shown
{
    QString prompt;
    QString title;
    Icon icon = Icon::None;
};

// A message box with one OK button; returns when it is closed.
void show(QWidget* parent, const QString& prompt, const QString& title, Icon icon);
// The user's mistakes: warning icon, the product name as title.
void warning(QWidget* parent, const QString& prompt);

// A choice between two ways on, titled with the product name: the first button is the default
// (Enter), the second answers Esc and the close box. Returns true for the first.
bool ask(QWidget* parent, const QString& prompt, const QString& defaultChoice, const QString& otherChoice);
// The same for a question whose other choice cannot be taken back: Esc and the close box give the safe
// choice, as Enter does. Returns true for the safe choice.
bool askSafely(QWidget* parent, const QString& prompt, const QString& safeChoice, const QString& otherChoice);

// Tests: while a handler is set, no box is shown; the handler receives what would have been, and
// ask() returns the answer set with setNextAnswer() (the default choice when none was set). With
// Questions::Shown the handler is only told of a question, which is still shown for the user to answer:
// nothing but a user may decide what happens to a vault.
enum class Questions { Answered, Shown };
void setHandler(std::function<void(const Shown&)> handler, Questions questions = Questions::Answered);
void setNextAnswer(bool answer);

} // namespace MessageBox

namespace Clipboard {

// Empties the clipboard (and what the program offers to middle-click pasting) at once.
void clear();
// Puts text on the clipboard marked as a secret, so that clipboard histories do not keep it. After the
// delay it is taken off again, the clipboard and the selection alike, if it is still what they hold.
void putSecret(const QString& text);

// The delay for the next secrets put on the clipboard: 20 seconds until set; 0 leaves them there.
void setClearAfterSeconds(int seconds);
void setClearAfter(std::chrono::milliseconds delay);

} // namespace Clipboard

namespace Browser {

// Whether the location went to the browser; when not, a description of the failure.
using Result = std::function<void(bool opened, const QString& error)>;

// Hands a location to the desktop's web browser through xdg-open, read as a browser's address bar reads
// it ("example.com" becomes a web address). A location that is not a web address is not handed on, and
// done is told so at once. Otherwise this returns at once and done is told later, from the event loop,
// with xdg-open's own failure when it fails within a moment; never after context is gone. The browser
// runs on after this program ends. On Windows the address goes to the default browser through the shell
// (BrowserWindows.cpp).
void open(const QString& location, QObject* context, Result done);

// Tests: the program started in place of xdg-open; an empty text restores it.
void setHelperProgram(const QString& program);

// Tests: while set, links go to the opener instead of the desktop.
void setOpener(std::function<bool(const QUrl& url, QString* error)> opener);

} // namespace Browser
