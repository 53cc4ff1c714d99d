#pragma once

#include <QByteArray>
#include <QString>

// The optional settings file Ravlen.ini. Only one key is known: "offset", the scrambling offset of
// the vault files. A missing file gives the defaults; a file that cannot be read or a value that is
// not a safe offset is an error, never a silent default.
struct Settings
{
    static constexpr int DefaultOffset = 7;
    int offset = DefaultOffset;

    // An offset is safe when scrambling (wrapping modulo 256) carries no printable character, tab,
    // CR or LF onto CR or LF, so that a vault file is always a single line.
    static bool isSafeOffset(int offset);

    static bool parse(const QByteArray& ini, Settings* settings, QString* error);
    static bool load(const QString& path, Settings* settings, QString* error);
};
