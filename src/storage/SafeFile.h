#pragma once

#include <QByteArray>
#include <QString>

// Whole-or-nothing file access. A write goes to a temporary file beside the target, is flushed and
// then renamed over it, so a failed write leaves the old file as it was. Files are created readable
// by their owner only, folders likewise. Errors are plain sentences naming the file.
namespace SafeFile {

bool write(const QString& path, const QByteArray& data, QString* error);
bool read(const QString& path, QByteArray* data, QString* error);
// Creates one folder (its parent must exist) with owner-only permissions; fails if it exists.
bool makePrivateFolder(const QString& path, QString* error);

} // namespace SafeFile
