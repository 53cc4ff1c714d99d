#include "VaultCodec.h"

#include "SafeFile.h"

namespace {

QByteArray shifted(const QByteArray& in, int offset)
{
    // Wrapping keeps every code in the byte, so that code 255 ("я") survives a round trip.
    const auto delta = static_cast<unsigned char>(((offset % 256) + 256) % 256);
    QByteArray out(in.size(), Qt::Uninitialized);
    const char* src = in.constData();
    char* dst = out.data();
    for (qsizetype i = 0, n = in.size(); i < n; ++i)
        dst[i] = static_cast<char>(static_cast<unsigned char>(src[i]) + delta);
    return out;
}

} // namespace

namespace VaultCodec {

QByteArray scramble(const QByteArray& plain, int offset)
{
    return shifted(plain, offset);
}

QByteArray unscramble(const QByteArray& scrambled, int offset)
{
    return shifted(scrambled, -(offset % 256));
}

QByteArray decodeFileContent(const QByteArray& fileContent, int offset)
{
    // Reading the file line by line and appending CR LF after each line gives the content itself,
    // with CR LF added when the last line lacks one.
    if (fileContent.isEmpty() || fileContent.endsWith("\r\n"))
        return unscramble(fileContent, offset);
    QByteArray joined;
    joined.reserve(fileContent.size() + 2);
    joined.append(fileContent);
    joined.append("\r\n", 2);
    return unscramble(joined, offset);
}

QByteArray withoutLineEndResidue(QByteArray decoded, int offset)
{
    const QByteArray residue = unscramble(QByteArrayLiteral("\r\n"), offset);
    while (decoded.endsWith(residue))
        decoded.chop(residue.size());
    return decoded;
}

QByteArray encodeFileContent(const QByteArray& plain, int offset)
{
    QByteArray out = scramble(plain, offset);
    out.append("\r\n", 2);
    return out;
}

bool decodeFile(const QString& path, int offset, QByteArray* plain, QString* error)
{
    QByteArray content;
    if (!SafeFile::read(path, &content, error))
        return false;
    *plain = decodeFileContent(content, offset);
    return true;
}

bool encodeFile(const QString& path, const QByteArray& plain, int offset, QString* error)
{
    return SafeFile::write(path, encodeFileContent(plain, offset), error);
}

} // namespace VaultCodec
