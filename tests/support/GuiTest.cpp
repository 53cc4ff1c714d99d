#include "GuiTest.h"

#include "app/WindowRegistry.h"

#include <QCoreApplication>

MessageLog::MessageLog()
{
    MessageBox::setHandler([this](const MessageBox::Shown& box) {
        m_shown.append(box);
        if (onShown)
            onShown(box);
    });
}

MessageLog::~MessageLog()
{
    MessageBox::setHandler({});
}

QStringList MessageLog::prompts() const
{
    QStringList result;
    for (const auto& box : m_shown)
        result.append(box.prompt);
    return result;
}

void discardWindows()
{
    WindowRegistry::instance().discardAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
