#include "TextFile.h"

#include "Cp1251.h"
#include "MemoryWipe.h"

#include <utility>

namespace {

constexpr char Quote = '"';
constexpr char Comma = ',';
constexpr char Cr = '\r';
constexpr char Lf = '\n';

bool isLineEnd(char c)
{
    return c == Cr || c == Lf;
}

} // namespace

// The text written may be a password: neither the encoded copy of a field nor a smaller allocation that
// the file's text outgrew is freed before it is overwritten.
void FieldWriter::writeField(const QString& text)
{
    QByteArray bytes = Cp1251::encode(text);
    if (bytes.contains(Quote)) {
        QByteArray doubled;
        doubled.reserve(bytes.size() + bytes.count(Quote));
        for (const char c : std::as_const(bytes)) {
            doubled.append(c);
            if (c == Quote)
                doubled.append(Quote);
        }
        MemoryWipe::release(bytes);
        bytes = std::move(doubled);
    }
    MemoryWipe::append(m_data, QByteArrayView(&Quote, 1));
    MemoryWipe::append(m_data, bytes);
    MemoryWipe::append(m_data, QByteArrayView(&Quote, 1));
    MemoryWipe::append(m_data, "\r\n");
    MemoryWipe::release(bytes);
}

FieldReader::FieldReader(QByteArray data)
    : m_data(std::move(data))
{
}

bool FieldReader::readField(QString* value)
{
    const qsizetype n = m_data.size();
    if (m_pos >= n)
        return false;
    const char* d = m_data.constData();
    qsizetype pos = m_pos;
    while (pos < n && d[pos] == ' ')
        ++pos;

    // Consumes one delimiter at pos: a comma, CR LF, or a lone CR or LF.
    const auto skipDelimiter = [&] {
        if (pos >= n)
            return;
        if (d[pos] == Cr && pos + 1 < n && d[pos + 1] == Lf)
            pos += 2;
        else
            ++pos;
    };

    QByteArray bytes;
    if (pos < n && d[pos] == Quote) {
        ++pos;
        qsizetype start = pos;
        while (pos < n) {
            if (d[pos] != Quote) {
                ++pos;
                continue;
            }
            MemoryWipe::append(bytes, QByteArrayView(d + start, pos - start));
            if (pos + 1 < n && d[pos + 1] == Quote) {
                MemoryWipe::append(bytes, QByteArrayView(&Quote, 1));
                pos += 2;
                start = pos;
                continue;
            }
            start = -1;
            ++pos;
            break;
        }
        if (start >= 0) // no closing quote: the value runs to the end
            MemoryWipe::append(bytes, QByteArrayView(d + start, n - start));
        while (pos < n && d[pos] != Comma && !isLineEnd(d[pos]))
            ++pos;
        skipDelimiter();
    } else {
        const qsizetype start = pos;
        while (pos < n && d[pos] != Comma && !isLineEnd(d[pos]))
            ++pos;
        qsizetype end = pos;
        while (end > start && d[end - 1] == ' ')
            --end;
        bytes = QByteArray(d + start, end - start);
        skipDelimiter();
    }
    m_pos = pos;
    *value = Cp1251::decode(bytes);
    // The field may be a password: its 8-bit copy goes now.
    MemoryWipe::release(bytes);
    return true;
}
