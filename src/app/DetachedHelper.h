#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QObject;

// Starts a helper program that hands work on to the desktop (xdg-open and the web browser it starts), so
// that it outlives this program: in a session of its own, holding none of this program's files (the
// single-instance lock above all), and never a child left for this program to reap. A watcher process
// between the two reports the helper's exit status over a pipe. The event loop listens for it a short
// while only, since a helper may stay in the foreground for as long as the browser it started runs; the
// windows go on meanwhile.
class DetachedHelper
{
public:
    struct Outcome
    {
        enum class State {
            NotStarted, // error: the system's error number
            Exited, // code: the exit code
            Killed, // code: the signal that ended it
            StillRunning, // the wait ended first
        };
        State state = State::NotStarted;
        int code = 0;
        int error = 0;
    };

    using Finished = std::function<void(const Outcome& outcome)>;

    // program: a path, or a name looked up in PATH. Each argument reaches the helper as one argument,
    // never through a shell. Returns at once; finished is called once, from the event loop: with the
    // helper's outcome when the watcher reports it, or StillRunning when the wait ends first. Never after
    // context is gone.
    static void start(const QString& program,
                      const QStringList& arguments,
                      std::chrono::milliseconds wait,
                      QObject* context,
                      Finished finished);
};
