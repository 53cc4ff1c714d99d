// A vault put back by the close, while the closing timer still runs: a core dump taken then must show no
// password in the 8-bit form the files hold it in, plain or scrambled. The storage code's own buffers
// (the text encoded for the file, the scrambled copy, the fields read back) are overwritten before they
// are freed; this suite looks through the process's whole writable memory for what they left.
#include "storage/AppFolder.h"
#include "storage/Cp1251.h"
#include "storage/MemoryWipe.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Offset = Settings::DefaultOffset;
const QString User = u"Иван"_s;

// What is looked for is kept only masked, so that the search holds no copy of it itself.
constexpr unsigned char Mask = 0x5a;

QByteArray masked(QByteArray bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = char(static_cast<unsigned char>(bytes[i]) ^ Mask);
    MemoryWipe::release(bytes);
    return out;
}

// A secret in the forms a vault file and the work file hold it: plain Windows-1251 and scrambled.
struct Secret
{
    QString name;
    QByteArray plain;
    QByteArray scrambled;
};

Secret secretOf(const QString& name, const QString& text)
{
    QByteArray plain = Cp1251::encode(text);
    QByteArray scrambled = VaultCodec::scramble(plain, Offset);
    return {name, masked(std::move(plain)), masked(std::move(scrambled))};
}

// The process's writable memory, read through /proc/self/mem into a buffer of its own that the search
// leaves out. Regions that only reserve address space (a sanitizer's shadow) are passed over.
class MemoryScan
{
public:
    MemoryScan()
    {
        m_buffer = static_cast<unsigned char*>(
            ::mmap(nullptr, BufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        m_mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    }
    ~MemoryScan()
    {
        ::munmap(m_buffer, BufferSize);
        ::close(m_mem);
    }

    bool isReady() const { return m_buffer != MAP_FAILED && m_mem >= 0; }

    // How many times the (masked) pattern is found.
    int count(const QByteArray& pattern)
    {
        int found = 0;
        const quintptr own = quintptr(m_buffer);
        for (const auto& [start, end] : writableRegions()) {
            if (start <= own && own < end)
                continue;
            for (quintptr at = start; at < end;) {
                const std::size_t length = std::min<quintptr>(end - at, BufferSize);
                const ssize_t got = ::pread(m_mem, m_buffer, length, off_t(at));
                if (got <= 0)
                    break;
                found += countIn(m_buffer, std::size_t(got), pattern);
                // Overlap, so that a copy across two pieces is found too.
                at += std::size_t(got) > std::size_t(pattern.size())
                    ? std::size_t(got) - std::size_t(pattern.size()) + 1
                    : std::size_t(got);
            }
        }
        return found;
    }

private:
    static constexpr std::size_t BufferSize = 4 * 1024 * 1024;
    static constexpr quintptr LargestRegion = 1024 * 1024 * 1024;

    static QList<std::pair<quintptr, quintptr>> writableRegions()
    {
        QList<std::pair<quintptr, quintptr>> regions;
        QFile maps(u"/proc/self/maps"_s);
        if (!maps.open(QIODevice::ReadOnly))
            return regions;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2 || fields[1].size() < 2 || fields[1][1] != 'w')
                continue;
            const QList<QByteArray> range = fields[0].split('-');
            const quintptr start = range.value(0).toULongLong(nullptr, 16);
            const quintptr end = range.value(1).toULongLong(nullptr, 16);
            if (end > start && end - start <= LargestRegion)
                regions.append({start, end});
        }
        return regions;
    }

    static int countIn(const unsigned char* data, std::size_t size, const QByteArray& pattern)
    {
        const auto n = std::size_t(pattern.size());
        const auto first = static_cast<unsigned char>(static_cast<unsigned char>(pattern[0]) ^ Mask);
        int found = 0;
        for (std::size_t i = 0; i + n <= size; ++i) {
            const void* hit = std::memchr(data + i, first, size - n + 1 - i);
            if (!hit)
                break;
            i = std::size_t(static_cast<const unsigned char*>(hit) - data);
            std::size_t j = 1;
            while (j < n && (data[i + j] ^ Mask) == static_cast<unsigned char>(pattern[qsizetype(j)]))
                ++j;
            found += j == n ? 1 : 0;
        }
        return found;
    }

    unsigned char* m_buffer = static_cast<unsigned char*>(MAP_FAILED);
    int m_mem = -1;
};

// A vault as the sizes ask: the template's (a master password only), twenty filled slots, or large
// slots. The passwords are what is looked for.
Vault vaultOf(const QString& size, const QString& master, int round)
{
    Vault vault;
    vault.masterPassword = master;
    if (size == u"template"_s)
        return vault;
    for (int s = 0; s < Vault::SlotCount; ++s) {
        const QString n = QString::number(s + 1);
        QString password = u"Пр0лет-%1-ябълка!Зима#%2"_s.arg(n).arg(round);
        if (size == u"large"_s)
            password += QString(5000, QChar(char16_t(u'а' + s)));
        vault.slotList[s] = {u"https://вход.пример-%1.bg/профил"_s.arg(n), u"иван.%1@пример.bg"_s.arg(n), password};
    }
    return vault;
}

QList<Secret> secretsOf(const Vault& vault)
{
    QList<Secret> secrets {secretOf(u"master password"_s, vault.masterPassword)};
    for (int s = 0; s < Vault::SlotCount; ++s) {
        // The distinctive head of a password: enough to find any copy of it.
        const QString password = vault.slotList[s].password.left(40);
        if (!password.isEmpty())
            secrets.append(secretOf(u"password of slot %1"_s.arg(s + 1), password));
    }
    return secrets;
}

} // namespace

class TestClosedSecrets : public QObject
{
    Q_OBJECT

private slots:
    void closeLeavesNoPasswordInMemory_data()
    {
        QTest::addColumn<QString>("size");
        QTest::newRow("template-sized vault") << u"template"_s;
        QTest::newRow("full vault") << u"full"_s;
        QTest::newRow("large vault") << u"large"_s;
    }
    void closeLeavesNoPasswordInMemory()
    {
        QFETCH(QString, size);
        MemoryScan scan;
        QVERIFY(scan.isReady());
        QTemporaryDir dir;
        const AppFolder folder(dir.path());
        QVERIFY(QDir().mkpath(folder.userFolder(User)));
        const QString master = u"Сезам-Отвори-Се-4821-%1"_s.arg(size);
        {
            QByteArray plain = vaultOf(size, master, 1).serialize();
            QVERIFY(VaultCodec::encodeFile(folder.vaultFile(User), plain, Offset, nullptr));
            MemoryWipe::release(plain);
        }
        const Vault saved = vaultOf(size, master, 2);
        const QList<Secret> secrets = secretsOf(saved);
        // The search works: the vault file's bytes, read in, are found.
        {
            QByteArray content;
            QVERIFY(SafeFile::read(folder.vaultFile(User), &content, nullptr));
            QVERIFY(scan.count(secretOf(QString(), master).scrambled) >= 1);
            MemoryWipe::release(content);
        }

        // The road of the vault: opened, saved with new passwords, put back by the close.
        VaultSession session(folder, Offset);
        Vault opened;
        QString reason;
        QCOMPARE(session.open(User, master, &opened, &reason), VaultSession::Error::None);
        QCOMPARE(session.save(saved, &reason), VaultSession::Error::None);
        QCOMPARE(session.close(&reason), VaultSession::Error::None);
        opened.wipe();

        for (const Secret& secret : secrets) {
            QVERIFY2(scan.count(secret.plain) == 0, qPrintable(secret.name + u" is in memory in plain 8-bit form"_s));
            QVERIFY2(scan.count(secret.scrambled) == 0, qPrintable(secret.name + u" is in memory scrambled"_s));
        }
        QVERIFY(session.wipe(&reason));
    }
};

QTEST_GUILESS_MAIN(TestClosedSecrets)
#include "tst_closedsecrets.moc"
