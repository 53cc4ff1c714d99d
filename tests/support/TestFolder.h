#pragma once

#include "storage/AppFolder.h"
#include "storage/Settings.h"
#include "storage/Vault.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A fresh application folder for one test: Users/, the template vault (an empty vault) and, when given,
// the work file's content; its vault files scrambled with the given offset. Every suite that needs an
// application folder makes it here.
class TestFolder
{
public:
    explicit TestFolder(int offset = Settings::DefaultOffset, const QByteArray& workFile = {});

    const AppFolder& folder() const { return m_folder; }
    QString path() const { return m_folder.root(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    bool isValid() const { return m_dir.isValid(); }
    int offset() const { return m_offset; }

    // Writes Users/<name>/<name>.Dat holding the vault, and lists the user in Ravlen.dat the way the
    // program itself lists users (an empty first entry, the count one less than the entries).
    void addUser(const QString& name, const Vault& vault);
    // The same with the vault file scrambled from any plain text, whole vault or not.
    void addUserFile(const QString& name, const QByteArray& plain);
    void writeUserList(const QStringList& entries);
    void writeTemplate(const QByteArray& content);

    void writeWorkVault(const Vault& vault);
    QByteArray workFileBytes() const;
    QByteArray vaultFileBytes(const QString& userName) const;
    Vault workVault() const; // fails the test when the work file is not a whole vault
    Vault decodeVaultFile(const QString& userName) const;
    bool hasOwnerRecord() const;

    // Copies the program into the folder, which makes the folder the program's own, and starts it there on
    // the offscreen platform, its start-up messages on standard error and a home of its own in the folder.
    bool startProgram(QProcess* process, const QString& executable) const;

    // The work file's content when it holds the marker ("0" or "1").
    static QByteArray marker(const QString& value);

private:
    QTemporaryDir m_dir;
    AppFolder m_folder;
    int m_offset;
    QStringList m_entries {QString()};
};

// A vault with recognisable values: slot s holds "site<s>", "user<s>", "pass<s>".
Vault sampleVault(const QString& masterPassword);

// The bytes of a regular file (links followed), a null array for anything else or nothing; never blocks
// on a pipe nor reads a device.
QByteArray readFile(const QString& path);

// Writes the bytes into a file, making its folder; fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);

// Every entry under root, links not followed, with its kind, mode, owner, size, time and a hash of its
// content, sorted: two listings are equal only when nothing in the folder changed.
QStringList listing(const QString& root);
