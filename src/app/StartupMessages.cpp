/*
 * Routes message boxes to standard error while the switch is on: the constructor installs a
 * handler, and end() removes it.
 */
#include "StartupMessages.h"

#include "MessageBox.h"

#include <QtGlobal>

#include <cstdio>

StartupMessages::StartupMessages()
    : m_active(qgetenv("RAVLEN_MESSAGES_TO_STDERR") == "1")
{
    if (!m_active)
        return;
    MessageBox::setHandler(
        [](const MessageBox::Shown& shown) {
            std::fprintf(stderr, "%s: %s\n", qUtf8Printable(shown.title), qUtf8Printable(shown.prompt));
            std::fflush(stderr);
        },
        MessageBox::Questions::Shown);
}

StartupMessages::~StartupMessages()
{
    end();
}

void StartupMessages::end()
{
    if (!m_active)
        return;
    // Cleared first, so the destructor after end() leaves any later handler alone.
    m_active = false;
    MessageBox::setHandler({});
}
