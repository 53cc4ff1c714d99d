#include "Cp1251.h"

#include <array>

namespace {

// Codes 0x80..0xFF. Codes below 0x80 are ASCII.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // 0xB8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // 0xC0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // 0xC8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // 0xD0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // 0xD8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // 0xE0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // 0xE8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // 0xF0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // 0xF8
};

// Reverse of the table above for the whole Basic Multilingual Plane; 0 marks a character the page
// cannot hold (no character from 0x80 up maps to code 0).
const std::array<unsigned char, 0x10000>& reverseTable()
{
    static const auto table = [] {
        std::array<unsigned char, 0x10000> t {};
        for (int i = 0; i < 128; ++i)
            t[HighHalf[i]] = static_cast<unsigned char>(0x80 + i);
        return t;
    }();
    return table;
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

namespace Cp1251 {

QString normalized(const QString& text)
{
    // Normalising costs a full pass with allocations; plain ASCII is already in NFC.
    if (isAscii(text))
        return text;
    return text.normalized(QString::NormalizationForm_C);
}

QByteArray encode(const QString& text)
{
    const QString nfc = normalized(text);
    const auto& reverse = reverseTable();
    QByteArray out;
    out.reserve(nfc.size());
    const qsizetype n = nfc.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = nfc.at(i).unicode();
        if (c < 0x80) {
            out.append(static_cast<char>(c));
        } else if (QChar::isHighSurrogate(c)) {
            // A character outside the BMP is one character: one '?', not one per half.
            if (i + 1 < n && QChar::isLowSurrogate(nfc.at(i + 1).unicode()))
                ++i;
            out.append('?');
        } else {
            const unsigned char code = reverse[c];
            out.append(code ? static_cast<char>(code) : '?');
        }
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char b : bytes) {
        const auto code = static_cast<unsigned char>(b);
        *dst++ = QChar(code < 0x80 ? char16_t(code) : HighHalf[code - 0x80]);
    }
    return out;
}

bool canStore(const QString& text)
{
    const QString nfc = normalized(text);
    return decode(encode(nfc)) == nfc;
}

QString firstUnstorable(const QString& text, int* place)
{
    const QString nfc = normalized(text);
    int count = 0;
    for (qsizetype i = 0; i < nfc.size(); ++i) {
        ++count;
        // A character beyond the first 65536 takes two units of the string; it is one to the user.
        const qsizetype length = nfc.at(i).isHighSurrogate() && i + 1 < nfc.size() ? 2 : 1;
        const QString character = nfc.mid(i, length);
        if (decode(encode(character)) != character) {
            if (place)
                *place = count;
            return character;
        }
        i += length - 1;
    }
    if (place)
        *place = 0;
    return {};
}

} // namespace Cp1251
