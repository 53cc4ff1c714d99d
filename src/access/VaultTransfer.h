#pragma once

#include <QByteArray>
#include <QString>

// The transfers between a user's vault file and the work file of the application folder in force.
// Each returns false with the reason when it failed; a failed write leaves the file as it was.
namespace VaultTransfer {

// The vault file's text, decoded, with the un-scrambled line end that follows it.
bool decode(const QString& vaultFile, QString* text, QString* error);

// The work file becomes the text printed as one line (the text, then CR LF).
bool printIntoWorkFile(const QString& text, QString* error);

// The work file's whole content, as its own 8-bit codes.
bool loadWorkFile(QByteArray* content, QString* error);

// The vault file becomes the text scrambled and printed as one line.
bool scrambleIntoVault(const QString& vaultFile, const QByteArray& text, QString* error);

} // namespace VaultTransfer
