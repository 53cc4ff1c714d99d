#pragma once

// The look every window is designed for: the font its captions are measured in, masked boxes that show
// "*" for every character, and check boxes and frames drawn as on Windows.
namespace Appearance {

// A drop-down list that has this property set to true draws its closed field flat in its Base colour,
// as a text box is drawn, rather than shaded like a button.
inline constexpr char FlatFieldProperty[] = "flatField";

// Applies to the running application.
void apply();

} // namespace Appearance
