#pragma once

#include <QString>

#include <functional>

class QWidget;

// The program's message boxes, and with the clipboard (Clipboard.h) and the web browser (Browser.h) its only
// contact with the desktop. Tests take each of them over before it reaches the screen or the system.
namespace MessageBox {

enum class Icon { None, Information, Warning };

struct Shown
{
    QString prompt;
    QString title;
    Icon icon = Icon::None;
};

// A message box with one OK button; returns when it is closed. The arguments come in QMessageBox's order.
void show(QWidget* parent, Icon icon, const QString& title, const QString& prompt);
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
