#include "WindowRegistry.h"

#include <QWidget>

WindowRegistry& WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::add(QWidget* window)
{
    m_windows.insert(window);
    connect(window, &QObject::destroyed, this, [this, window] { remove(window); });
}

void WindowRegistry::remove(QWidget* window)
{
    if (m_windows.remove(window) && m_windows.isEmpty())
        emit lastWindowUnloaded();
}

void WindowRegistry::discardAll()
{
    const auto windows = m_windows;
    for (QWidget* window : windows)
        delete window;
    m_windows.clear();
}
