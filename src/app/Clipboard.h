#pragma once

#include <QString>

#include <chrono>

// The system clipboard, and the selection that middle-click pastes: secrets put there are taken off again.
namespace Clipboard {

// Empties the clipboard (and what the program offers to middle-click pasting) at once.
void clear();
// Puts text on the clipboard marked as a secret, so that clipboard histories do not keep it. After the
// delay it is taken off again, the clipboard and the selection alike, if it is still what they hold.
void putSecret(const QString& text);

// The delay for the next secrets put on the clipboard: 20 seconds until set; 0 leaves them there.
void setClearAfterSeconds(int seconds);
void setClearAfter(std::chrono::milliseconds delay);

} // namespace Clipboard
