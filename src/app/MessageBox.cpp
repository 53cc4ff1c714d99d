/*
 * Shows the program's message boxes and two-button questions, or, while a test handler is set,
 * reports them to it instead. The handler, whether questions are answered for the test, and a
 * one-shot answer live in function-local statics shared by every call. setHandler() and
 * setNextAnswer() fill them, and each question answered for a test uses up the stored answer.
 */
#include "MessageBox.h"

#include "MessageDialog.h"

#include <QMessageBox>
#include <QPushButton>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

std::function<void(const MessageBox::Shown&)>& messageHandler()
{
    static std::function<void(const MessageBox::Shown&)> handler;
    return handler;
}

MessageBox::Questions& questionsTaken()
{
    static MessageBox::Questions questions = MessageBox::Questions::Answered;
    return questions;
}

std::optional<bool>& nextAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

} // namespace

namespace MessageBox {

void show(QWidget* parent, Icon icon, const QString& title, const QString& prompt)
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
    show(parent, Icon::Warning, u"Ravlen"_s, prompt);
}

namespace {

// Both questions share this. escapeGivesDefault picks the button that Esc and the close box
// trigger, and it is also the result when the box closes with no button clicked.
bool askWithEscape(QWidget* parent,
                   const QString& prompt,
                   const QString& defaultChoice,
                   const QString& otherChoice,
                   bool escapeGivesDefault)
{
    if (messageHandler()) {
        messageHandler()({prompt, u"Ravlen"_s, Icon::Warning});
        // With Questions::Answered the test decides: the stored answer, or true when none was set,
        // is used once and cleared, so the next question falls back to true; with Questions::Shown
        // the box below is still shown.
        if (questionsTaken() == Questions::Answered) {
            const bool answer = nextAnswer().value_or(true);
            nextAnswer().reset();
            return answer;
        }
    }
    QMessageBox box(QMessageBox::Warning, u"Ravlen"_s, prompt, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* first = box.addButton(defaultChoice, QMessageBox::AcceptRole);
    QPushButton* other = box.addButton(otherChoice, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.setEscapeButton(escapeGivesDefault ? first : other);
    // Dropping a hidden parent keeps the box a window of its own, so it can still be seen, as
    // show() does.
    if (parent && !parent->isVisible())
        box.setParent(nullptr, box.windowFlags());
    box.exec();
    // A box closed from outside (the program being ended) has no button clicked.
    if (!box.clickedButton())
        return escapeGivesDefault;
    return box.clickedButton() == first;
}

} // namespace

bool ask(QWidget* parent, const QString& prompt, const QString& defaultChoice, const QString& otherChoice)
{
    return askWithEscape(parent, prompt, defaultChoice, otherChoice, false);
}

bool askSafely(QWidget* parent, const QString& prompt, const QString& safeChoice, const QString& otherChoice)
{
    return askWithEscape(parent, prompt, safeChoice, otherChoice, true);
}

void setHandler(std::function<void(const Shown&)> handler, Questions questions)
{
    messageHandler() = std::move(handler);
    questionsTaken() = questions;
}

void setNextAnswer(bool answer)
{
    nextAnswer() = answer;
}

} // namespace MessageBox
