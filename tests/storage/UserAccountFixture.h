#pragma once

#include "storage/AppFolder.h"
#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QScopedPointer>
#include <QTemporaryDir>
#include <QTest>

// What the user account suites share: an application folder with an empty Users folder and the
// installation's template, made afresh for each test.
namespace UserAccountFixture {

using namespace Qt::StringLiterals;

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

constexpr int Offset = Settings::DefaultOffset;

// A template as the installation has it, with text that shows any copy that is not byte for byte:
// "я" (which wraps past 255 when scrambled), a comma and quotes inside values.
inline QByteArray templateFor(int offset)
{
    Vault vault;
    vault.masterPassword = u"начало, \"я\""_s;
    vault.slotList[0] = {u"https://пример.bg"_s, u"аз"_s, u"ЯЯЯ"_s};
    return VaultCodec::encodeFileContent(vault.serialize(), offset);
}

class Fixture
{
protected:
    void makeFolder()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        m_folder = AppFolder(m_dir->path());
        QVERIFY(QDir().mkdir(m_folder.usersFolder()));
        m_template = templateFor(Offset);
        writeAll(m_folder.templateVault(), m_template);
    }

    QScopedPointer<QTemporaryDir> m_dir;
    AppFolder m_folder;
    QByteArray m_template;
};

} // namespace UserAccountFixture
