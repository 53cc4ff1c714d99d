#pragma once

#include <QByteArray>
#include <QString>

// The text primitives of every data file: quoted fields and printed lines, CR LF line ends,
// Windows-1251 text.
class FieldWriter
{
public:
    // A double quote, the text, a double quote, CR LF. A double quote inside the text is doubled so
    // that the value reads back whole; text without one is written as the plain form always was.
    void writeField(const QString& text);

    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

class FieldReader
{
public:
    explicit FieldReader(QByteArray data);

    // Skips spaces; a quoted value runs to its closing quote (a doubled quote stands for one quote
    // and a comma inside it is part of it) and the rest is passed over up to and including the next
    // comma or line end; an unquoted value runs to the next comma or line end, trimmed of spaces.
    // An empty line gives an empty value. Returns false, leaving *value untouched, when nothing is left.
    bool readField(QString* value);

    bool atEnd() const { return m_pos >= m_data.size(); }
    // Where the next read starts, in bytes from the beginning.
    qsizetype position() const { return m_pos; }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};
