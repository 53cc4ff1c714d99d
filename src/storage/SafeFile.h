#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Whole-or-nothing access to the program's data files, which are regular files only: a link, a
// folder, a pipe or a device where a data file is expected is refused, never followed or opened.
//
// A write goes to a new temporary file beside the target; the bytes are proven on the disk (every
// write checked, then fsync) before that file is renamed over the target, so a failed write (a full
// disk, a file size limit, a refused rename) leaves the old file exactly as it was. Files are created
// readable by their owner only, folders likewise. Errors are Bulgarian sentences naming the file.
namespace SafeFile {

// A limit that no real vault, work file or user list comes near; a larger file is refused without
// being read whole.
inline constexpr qint64 MaxDataFileSize = 16 * 1024 * 1024;

// The temporary file of a write is named after its target: "<target>.part-" and seven random letters
// and digits. A program killed in the middle of a write leaves it behind.
inline constexpr char TemporaryInfix[] = ".part-";
bool isTemporaryOf(const QString& target, const QString& candidate);
// Whether the name is that of a temporary file of any write: "<name>.part-" and the seven letters.
bool isTemporaryName(const QString& fileName);

// Removes from one folder the temporary files that writes cut short left behind; they may hold a whole
// vault. Each is overwritten with zeros before it is unlinked, unless it is also another file under
// another name (a hard link: that file is left as it is) or larger than any data file (not the
// program's own, and wiping it could take the whole disk): those are only unlinked. Files of other
// accounts, and anything but regular files, are left alone. Returns the names of those removed.
QStringList removeTemporaries(const QString& folder);

// Past the file size limit (ulimit -f) the system ends a writing program with SIGXFSZ, before the
// write can fail; with the signal ignored, the write fails with EFBIG and is reported like any other
// failed write. Called once at start: it holds for the whole run.
void failWritesPastTheSizeLimit();

bool write(const QString& path, const QByteArray& data, QString* error);
// Reads at most maxSize bytes; a file beyond that is an error. On an error *data is untouched.
bool read(const QString& path, QByteArray* data, QString* error, qint64 maxSize = MaxDataFileSize);

// Creates one folder with owner-only permissions. Fails if the name is taken (even by a dangling
// link), if the parent is missing, or if the parent is itself a link.
bool makePrivateFolder(const QString& path, QString* error);

// True when the name is taken by anything, a dangling link included; false only when nothing is there.
bool entryExists(const QString& path);

} // namespace SafeFile
