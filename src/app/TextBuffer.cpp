/*
 * Fills the buffer with a file's raw bytes; a failed read leaves the old text.
 */
#include "TextBuffer.h"

#include "storage/SafeFile.h"

bool TextBuffer::loadFile(const QString& path, QString* error)
{
    QByteArray content;
    if (!SafeFile::read(path, &content, error))
        return false;
    m_text = content;
    return true;
}
