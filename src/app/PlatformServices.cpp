/*
 * Shows a one-button message box, or, while setHandler() has stored a handler in the
 * function-local static, hands the prompt, title and icon to it and shows nothing; warning() fixes
 * the product name as title and the warning icon.
 */
#include "PlatformServices.h"

#include "MessageDialog.h"

using namespace Qt::StringLiterals;

namespace {

std::function<void(const MessageBox::Shown&)>& messageHandler()
{
    static std::function<void(const MessageBox::Shown&)> handler;
    return handler;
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
