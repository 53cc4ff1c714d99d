#include "TextFile.h"

#include "Cp1251.h"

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

void FieldWriter::writeField(const QString& text)
{
    QByteArray bytes = Cp1251::encode(text);
    if (bytes.contains(Quote))
        bytes.replace("\"", "\"\"");
    m_data.append(Quote);
    m_data.append(bytes);
    m_data.append(Quote);
    m_data.append("\r\n", 2);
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
            bytes.append(d + start, pos - start);
            if (pos + 1 < n && d[pos + 1] == Quote) {
                bytes.append(Quote);
                pos += 2;
                start = pos;
                continue;
            }
            start = -1;
            ++pos;
            break;
        }
        if (start >= 0) // no closing quote: the value runs to the end
            bytes.append(d + start, n - start);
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
    return true;
}
