#pragma once

#include <QByteArray>
#include <QString>

// The optional settings file Ravlen.ini, one "key=value" a line; blank lines, comments (";" or "#")
// and "[section]" headers are allowed, a UTF-8 byte-order mark too. Three keys are known:
//   offset            the scrambling offset of the vault files;
//   clipboardSeconds  how long a copied user name or password stays on the clipboard (0: until the
//                     program ends);
//   vaultFormat       "scrambled" (vault files scrambled by the offset) or "sealed" (encrypted under a
//                     key derived from the master password): how a vault is written at its close. A
//                     sealed vault is never written back scrambled, whatever this says.
// A missing file gives the defaults. A file that cannot be read, a line that is not one of these, or
// a value out of range is an error naming the line, never a silent default.
struct Settings
{
    static constexpr int DefaultOffset = 7;
    static constexpr int DefaultClipboardSeconds = 20;
    static constexpr int MaxClipboardSeconds = 24 * 60 * 60;
    // No real settings file comes near this; a larger one is refused without being read whole.
    static constexpr qint64 MaxFileSize = 64 * 1024;

    enum class VaultFormat { Scrambled, Sealed };

    int offset = DefaultOffset;
    int clipboardSeconds = DefaultClipboardSeconds;
    VaultFormat vaultFormat = VaultFormat::Scrambled;

    // An offset is safe when scrambling (wrapping modulo 256) carries no printable character, tab,
    // CR or LF onto CR or LF, so that a vault file is always a single line.
    static bool isSafeOffset(int offset);

    static bool parse(const QByteArray& ini, Settings* settings, QString* error);
    static bool load(const QString& path, Settings* settings, QString* error);
};
