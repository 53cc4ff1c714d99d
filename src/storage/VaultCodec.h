#pragma once

#include <QByteArray>
#include <QString>

// The scrambling of vault files: every 8-bit code moves by a fixed offset, wrapping modulo 256.
// This hides a vault from a glance; it is not encryption.
namespace VaultCodec {

QByteArray scramble(const QByteArray& plain, int offset);
QByteArray unscramble(const QByteArray& scrambled, int offset);

// A vault file's content read back: its lines, each followed by CR LF, unscrambled as a whole
// (so the line end of the file comes back as two control characters after the text).
QByteArray decodeFileContent(const QByteArray& fileContent, int offset);
// The decoded text without the un-scrambled line ends that trail it (one for each line of the file
// and of the work file it was made from); they are not part of the vault text.
QByteArray withoutLineEndResidue(QByteArray decoded, int offset);
// The vault file for a work-file text: the scrambled text printed as one line.
QByteArray encodeFileContent(const QByteArray& plain, int offset);
// The text that encodeFileContent() turns into exactly this file, line ends inside it included; false
// when the file does not end with the line end every written vault file ends with.
bool exactText(const QByteArray& fileContent, int offset, QByteArray* plain);

bool encodeFile(const QString& path, const QByteArray& plain, int offset, QString* error);

} // namespace VaultCodec
