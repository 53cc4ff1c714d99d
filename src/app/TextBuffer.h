#pragma once

#include <QByteArray>
#include <QString>

// A never-shown holder of a file's whole text, kept as the file's own 8-bit codes.
class TextBuffer
{
public:
    bool loadFile(const QString& path, QString* error);

    const QByteArray& text() const { return m_text; }
    void setText(const QByteArray& text) { m_text = text; }

private:
    QByteArray m_text;
};
