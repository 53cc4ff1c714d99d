#pragma once

#include "app/MessageBox.h"

#include <QApplication>
#include <QList>
#include <QMetaType>
#include <QTimer>
#include <QWidget>

#include <functional>

// Records every message box instead of showing it, for as long as it lives.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    const QList<MessageBox::Shown>& shown() const { return m_shown; }
    bool isEmpty() const { return m_shown.isEmpty(); }
    MessageBox::Shown last() const { return m_shown.isEmpty() ? MessageBox::Shown {} : m_shown.last(); }
    QStringList prompts() const;
    void clear() { m_shown.clear(); }

    // Called for each box as it would be shown, inside the handler that shows it.
    std::function<void(const MessageBox::Shown&)> onShown;

private:
    QList<MessageBox::Shown> m_shown;
};

// From a queued call, waits until a modal window of type T is active and hands it to fn. The caller then
// starts the action that opens the window (a click, a show). Gives up, with a warning, after some seconds.
template<typename T>
void whenModal(std::function<void(T*)> fn, int triesLeft = 500)
{
    QTimer::singleShot(triesLeft == 500 ? 0 : 10, [fn = std::move(fn), triesLeft]() mutable {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        // A dialog over another window counts as active with it at once; the user works in it once it is
        // the active window itself (or, on a platform that never says so, after a moment).
        if (window && window->isVisible() && (QApplication::activeWindow() == window || triesLeft < 400)) {
            fn(window);
            return;
        }
        if (triesLeft <= 0) {
            qWarning("no modal %s appeared", T::staticMetaObject.className());
            return;
        }
        whenModal<T>(std::move(fn), triesLeft - 1);
    });
}

// The shown window of type T (a dialog lives only while its opener waits for it); none when none is shown.
template<typename T>
T* shownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

template<typename T>
bool isShown()
{
    return shownWindow<T>() != nullptr;
}

// The control of a window by its object name, as every driver finds the controls it hands out.
template<typename T = QWidget>
T* control(const QObject* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

// Unloads whatever windows a test left behind, running no handler.
void discardWindows();

// Turns the mouse wheel over the middle of the widget: positive notches away from the user (up), negative
// towards the user (down), as a mouse delivers them.
void turnWheel(QWidget* widget, int notches);

// Types any text, Cyrillic included, one key press per character; unlike QTest::keyClicks it takes any letter.
void typeText(QWidget* widget, const QString& text);

// One control of a window in a test table, named by its driver's accessor and found once the row has the
// window open; the window is handed in for the drivers whose accessors take it.
using ControlOf = std::function<QWidget*(QWidget* window)>;
Q_DECLARE_METATYPE(ControlOf)

template<typename T>
ControlOf controlOf(T* (*accessor)())
{
    return [accessor](QWidget*) -> QWidget* { return accessor(); };
}

template<typename T, typename Window>
ControlOf controlOf(T* (*accessor)(Window*))
{
    return [accessor](QWidget* window) -> QWidget* { return accessor(qobject_cast<Window*>(window)); };
}

// The controls of a window in the order Tab visits them, from its driver, for a test table.
using TabOrderOf = std::function<QList<QWidget*>(QWidget* window)>;
Q_DECLARE_METATYPE(TabOrderOf)

inline TabOrderOf tabOrderOf(QList<QWidget*> (*order)())
{
    return [order](QWidget*) { return order(); };
}

template<typename Window>
TabOrderOf tabOrderOf(QList<QWidget*> (*order)(Window*))
{
    return [order](QWidget* window) { return order(qobject_cast<Window*>(window)); };
}

// The controls of a window whose caption does not fit in the room their style leaves for it.
QStringList clippedCaptions(QWidget* window);

// The object names of the controls, for a comparison that reads well when it fails; "<none>" for a missing one.
QStringList objectNames(const QList<QWidget*>& controls);
