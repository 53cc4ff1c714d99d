#include "WindowRegistry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

WindowRegistry& WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::add(QWidget* window)
{
    m_windows.insert(window);
    window->installEventFilter(this);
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

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        auto* window = static_cast<QWidget*>(watched);
        if (!window->property("centred").toBool()) {
            window->setProperty("centred", true);
            const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                const QRect area = screen->availableGeometry();
                window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
