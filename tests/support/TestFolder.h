#pragma once

#include "storage/AppFolder.h"
#include "storage/Vault.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// A fresh application folder for one test: Users/, the template vault (an empty vault), and the
// folder and default settings made current for the windows.
class TestFolder
{
public:
    TestFolder();

    const AppFolder& folder() const { return m_folder; }
    QString path() const { return m_folder.root(); }
    bool isValid() const { return m_dir.isValid(); }

    // Writes Users/<name>/<name>.Dat holding the vault, and lists the user in Ravlen.dat the way the
    // program itself lists users (an empty first entry, the count one less than the entries).
    void addUser(const QString& name, const Vault& vault);
    void writeUserList(const QStringList& entries);

    void writeWorkVault(const Vault& vault);
    QByteArray workFileBytes() const;
    Vault workVault() const; // fails the test when the work file is not a whole vault
    Vault decodeVaultFile(const QString& userName) const;
    QByteArray readFile(const QString& path) const;

    // Copies the program into the folder, which makes the folder the program's own, and starts it there on
    // the offscreen platform, its start-up messages on standard error and a home of its own in the folder.
    bool startProgram(QProcess* process, const QString& executable) const;

    // The work file's content when it holds the marker ("0" or "1").
    static QByteArray marker(const QString& value);

private:
    QTemporaryDir m_dir;
    AppFolder m_folder;
    QStringList m_entries {QString()};
};

// A vault with recognisable values: slot s holds "site<s>", "user<s>", "pass<s>".
Vault sampleVault(const QString& masterPassword);
