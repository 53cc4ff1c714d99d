#pragma once

class QApplication;

// The look every window is designed for: the font its captions are measured in, and masked boxes
// that show "*" for every character.
namespace Appearance {

void apply(QApplication& app);

} // namespace Appearance
