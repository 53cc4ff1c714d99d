#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>

// Overwrites text the program is done with, so that a decoded vault does not linger in freed memory
// for as long as the allocator leaves it there. This is a measure, not a promise: only a buffer that
// this object alone holds is overwritten; a copy that shares it (Qt's implicit sharing), copies the
// program made earlier, and what the system or the widgets keep are not reached.
namespace MemoryWipe {

// Overwrites the bytes with zeros in a way the compiler may not drop as a dead store.
void zeroBytes(void* data, std::size_t bytes);

// Overwrites the whole allocation of the buffer with zeros, keeping its size; false (and nothing
// written) when the buffer is shared with another copy or does not own its bytes.
bool overwrite(QByteArray& buffer);
bool overwrite(QString& text);

// Overwrites the buffer when it is the only holder, then empties it.
void release(QByteArray& buffer);
void release(QString& text);

// Appends to a buffer that holds secrets. Growing a buffer moves its bytes to a larger allocation and
// frees the old one as it is; here the old one is overwritten first.
void append(QByteArray& buffer, QByteArrayView more);

} // namespace MemoryWipe
