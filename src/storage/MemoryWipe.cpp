/*
 * Zeroes a buffer's whole capacity, and only when this object alone holds it. release and append
 * build on overwrite, so an allocation that is dropped or outgrown is zeroed before it is freed.
 */
#include "MemoryWipe.h"

#include <algorithm>

namespace MemoryWipe {

bool overwrite(QByteArray& buffer)
{
    // data() on a shared buffer would first make a private copy and overwrite only that.
    if (buffer.capacity() == 0 || !buffer.isDetached())
        return false;
    zeroBytes(buffer.data(), std::size_t(buffer.capacity()));
    return true;
}

bool overwrite(QString& text)
{
    if (text.capacity() == 0 || !text.isDetached())
        return false;
    zeroBytes(text.data(), std::size_t(text.capacity()) * sizeof(QChar));
    return true;
}

void release(QByteArray& buffer)
{
    overwrite(buffer);
    buffer = QByteArray();
}

void release(QString& text)
{
    overwrite(text);
    text = QString();
}

void append(QByteArray& buffer, QByteArrayView more)
{
    const qsizetype needed = buffer.size() + more.size();
    if (needed > buffer.capacity() || !buffer.isDetached()) {
        QByteArray larger;
        // Capacity at least doubles, so the secret is moved rarely. For example, size 10, capacity
        // 16, plus 10 bytes reserves max(20, 32) = 32.
        larger.reserve(std::max(needed, buffer.capacity() * 2));
        larger.append(buffer);
        release(buffer);
        buffer = std::move(larger);
    }
    buffer.append(more);
}

} // namespace MemoryWipe
