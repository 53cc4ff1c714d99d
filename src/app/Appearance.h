#pragma once

// The look every window is designed for: the font its captions are measured in, and masked boxes
// that show "*" for every character.
namespace Appearance {

// Applies to the running application.
void apply();

} // namespace Appearance
