#pragma once

#include <QObject>
#include <QSet>

class QWidget;

// Counts the loaded windows. The program ends when the last one is unloaded, not when the last
// visible one closes: during the closing sequence a hidden login window keeps it alive.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    static WindowRegistry& instance();

    void add(QWidget* window);
    void remove(QWidget* window);
    int count() const { return static_cast<int>(m_windows.size()); }

    // Destroys every loaded window at once, running no handler: for tests that must start clean.
    void discardAll();

signals:
    void lastWindowUnloaded();

protected:
    // Every window opens centred on the screen, the first time it is shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<QWidget*> m_windows;
};
