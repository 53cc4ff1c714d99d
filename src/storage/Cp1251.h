#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit code page of every file. Each of the 256 codes maps to one character and back; the one
// code that Windows-1251 leaves undefined (0x98) maps to U+0098, as Windows itself maps it, so any
// byte read from a file is written back unchanged.
namespace Cp1251 {

// Normalises to NFC first; a character the code page cannot hold becomes '?'.
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

// The NFC form that the code page would store.
QString normalized(const QString& text);

// True when the text is stored without loss (after NFC normalisation).
bool canStore(const QString& text);

// The first character of the text (after NFC normalisation) that the code page cannot hold, and its
// place in the text counted from 1; an empty string when every character is stored.
QString firstUnstorable(const QString& text, int* place = nullptr);

} // namespace Cp1251
