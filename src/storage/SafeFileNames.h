#pragma once

#include <QByteArray>

// The names of the temporary files of a write, the same on every system.
namespace SafeFile {

// The random part of a temporary file's name: a 32-bit number in base 36, filled up with zeros to seven
// letters and digits.
QByteArray randomPart();

} // namespace SafeFile
