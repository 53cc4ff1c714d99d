#include "VaultCodec.h"

#include "MemoryWipe.h"
#include "SafeFile.h"

namespace {

// Room for `extra` more bytes is kept, so that a line end appended later moves nothing: the scrambled
// vault is as good as plain text, and a grown buffer would free its first allocation unwiped.
QByteArray shifted(const QByteArray& in, int offset, qsizetype extra = 0)
{
    // Wrapping keeps every code in the byte, so that code 255 ("я") survives a round trip.
    const auto delta = static_cast<unsigned char>(((offset % 256) + 256) % 256);
    QByteArray out;
    out.reserve(in.size() + extra);
    out.resize(in.size());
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
    QByteArray plain = unscramble(joined, offset);
    // The joined copy is as good as plain text: the offset is no secret.
    MemoryWipe::release(joined);
    return plain;
}

QByteArray withoutLineEndResidue(QByteArray decoded, int offset)
{
    // Every line of a vault file, and of a work file that was scrambled with its residue still in it,
    // comes back with the residue of its own line end. It belongs to no field: it is dropped at the end
    // of each line, and a line that held nothing else is dropped whole.
    const QByteArray residue = unscramble(QByteArrayLiteral("\r\n"), offset);
    QByteArray out;
    out.reserve(decoded.size());
    qsizetype start = 0;
    while (start < decoded.size()) {
        qsizetype end = decoded.indexOf("\r\n", start);
        const bool lastLine = end < 0;
        if (lastLine)
            end = decoded.size();
        qsizetype stop = end;
        while (stop - start >= residue.size()
               && QByteArrayView(decoded.constData() + stop - residue.size(), residue.size()) == residue)
            stop -= residue.size();
        const bool onlyResidue = stop == start && end > start;
        if (!onlyResidue) {
            out.append(decoded.constData() + start, stop - start);
            if (!lastLine)
                out.append("\r\n", 2);
        }
        start = lastLine ? end : end + 2;
    }
    MemoryWipe::release(decoded);
    return out;
}

QByteArray encodeFileContent(const QByteArray& plain, int offset)
{
    QByteArray out = shifted(plain, offset, 2);
    out.append("\r\n", 2);
    return out;
}

bool exactText(const QByteArray& fileContent, int offset, QByteArray* plain)
{
    if (!fileContent.endsWith("\r\n"))
        return false;
    QByteArray body = fileContent.first(fileContent.size() - 2);
    *plain = unscramble(body, offset);
    // As good as plain text: the offset is no secret.
    MemoryWipe::release(body);
    return true;
}

bool encodeFile(const QString& path, const QByteArray& plain, int offset, QString* error)
{
    QByteArray content = encodeFileContent(plain, offset);
    const bool written = SafeFile::write(path, content, error);
    MemoryWipe::release(content);
    return written;
}

} // namespace VaultCodec
