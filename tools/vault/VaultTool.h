#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// ravlen-vault: checks a vault file, seals a scrambled one, or turns a sealed one back into the
// scrambled file it was made from. Every change goes through the program's safe write and only while
// no Ravlen runs on the vault's application folder.
class VaultTool
{
public:
    enum Exit { Success = 0, Refused = 1, UsageOrFile = 2 };

    // Reads the master password; false when there is none to read.
    using PasswordSource = std::function<bool(QString* password)>;

    VaultTool(QStringList arguments, PasswordSource readPassword);

    // Runs the command; what it says goes to out() (success) or error() (everything else).
    Exit run();

    const QString& out() const { return m_out; }
    const QString& error() const { return m_error; }

    static QString usage();

private:
    // The vault text of the file, its password checked and its 61 fields found; for a scrambled file the
    // text that scrambles back into exactly this file.
    Exit readText(const QByteArray& content, const QString& password, QByteArray* text);
    Exit check(const QByteArray& content, const QString& password);
    Exit seal(const QByteArray& content, const QString& password);
    Exit unseal(const QByteArray& content, const QString& password);
    Exit fail(Exit code, const QString& message);

    QStringList m_arguments;
    PasswordSource m_readPassword;
    QString m_command;
    QString m_path;
    int m_offset = 0;
    QString m_out;
    QString m_error;
};
