#pragma once

#include <QObject>
#include <QSet>

class QWidget;

// Counts the loaded windows and whatever else keeps the program alive. The program ends when the last
// one is unloaded, not when the last visible window closes: a vault put back but not yet wiped out of
// the work file keeps it running with no window at all.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    static WindowRegistry& instance();

    void add(QObject* window);
    void remove(QObject* window);
    int count() const { return static_cast<int>(m_windows.size()); }

    // Opens a window that is not counted (a dialog that lives in its opener's handler) centred on the
    // screen, as every counted one.
    static void centreWhenShown(QWidget* window);

    // Destroys every loaded window at once, running no handler: for tests that must start clean.
    void discardAll();

signals:
    void lastWindowUnloaded();

protected:
    // Every window opens centred on the screen, the first time it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<QObject*> m_windows;
};
