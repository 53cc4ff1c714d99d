/*
 * A single registry holds the set of counted windows, emits lastWindowUnloaded when the set
 * empties, and centres each watched widget on its first show. add() ties removal to each window's
 * destruction, so a window stays counted until it is destroyed or removed.
 */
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

void WindowRegistry::add(QObject* window)
{
    m_windows.insert(window);
    window->installEventFilter(this);
    // remove() on an object already out of the set does nothing, so an earlier explicit remove()
    // does not signal twice.
    connect(window, &QObject::destroyed, this, [this, window] { remove(window); });
}

void WindowRegistry::centreWhenShown(QWidget* window)
{
    window->installEventFilter(&instance());
}

void WindowRegistry::remove(QObject* window)
{
    if (m_windows.remove(window) && m_windows.isEmpty())
        emit lastWindowUnloaded();
}

void WindowRegistry::discardAll()
{
    // One at a time: deleting one may take others with it, and they leave the set as they go.
    while (!m_windows.isEmpty()) {
        QObject* window = *m_windows.cbegin();
        m_windows.remove(window);
        delete window;
    }
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event)
{
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && event->type() == QEvent::Show) {
        // The "centred" property marks a widget as done, so later shows keep the place the user
        // moved it to.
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
