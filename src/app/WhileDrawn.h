#pragma once

#include <functional>

// Runs work that takes a moment, such as deriving a sealed vault's key, on a thread of its own while
// the program's windows stay drawn: painting and timers go on, a wait cursor shows, and the user's
// clicks, keys and window closes are dropped until the work is done, so nothing can start twice or close
// under it. Returns when the work has finished. The work must not touch a widget.
void runWhileDrawn(const std::function<void()>& work);
