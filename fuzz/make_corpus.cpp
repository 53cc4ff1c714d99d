// Writes the starting corpora of the fuzz targets with the program's own writers, so the fuzzers start
// from files the program really makes: make_corpus <folder> gives <folder>/<target>/<input>.
#include "storage/Cp1251.h"
#include "storage/SealedVault.h"
#include "storage/Settings.h"
#include "storage/TextFile.h"
#include "storage/UserList.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Writes one input as folder/target/name and makes the folder if needed. It prints and returns
// false if the folder cannot be made, the file cannot be opened, or not every byte is written.
bool put(const QString& folder, const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString dir = folder + u'/' + target;
    QFile file(dir + u'/' + name);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

// The vault holds commas, quotes, spaces around a value, a CR LF inside a value, and a Greek
// letter that Windows-1251 cannot hold. The filled slots 0, 1 and 19 leave the slots between them
// empty.
Vault sampleVault()
{
    Vault vault;
    vault.masterPassword = u"тайна, \"с кавички\""_s;
    vault.slotList[0] = {u"https://mail.example.org/login?a=1,b=2"_s, u"иван"_s, u"пароля я"_s};
    vault.slotList[1] = {u"Банка"_s, u"  с интервали  "_s, u"\"\""_s};
    vault.slotList[19] = {u"последен"_s, u"Ω не се побира"_s, u"ред\r\nнов ред"_s};
    return vault;
}

// The count text is set apart from the names, so a list can claim a count that disagrees with what
// it holds.
UserList userList(const QString& count, const QStringList& names)
{
    UserList list;
    list.count = count;
    list.names = names;
    return list;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Only the output folder is taken from the command line.
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The serialized text of a default vault, used as the empty and template inputs.
    const QByteArray empty = Vault().serialize();
    const QByteArray sample = sampleVault().serialize();
    const int offset = Settings::DefaultOffset;
    const QByteArray sampleFile = VaultCodec::encodeFileContent(sample, offset);
    // The work file carried the two unscrambled line-end characters back once: a second line.
    const QByteArray twoLines
        = VaultCodec::encodeFileContent(VaultCodec::decodeFileContent(sampleFile, offset), offset);

    FieldWriter marker;
    marker.writeField(u"0"_s);
    // The first name is empty and the third carries a comma and quotes.
    const QByteArray users = userList(u"2"_s, {QString(), u"Иван"_s, u"Мария, \"Мими\""_s}).serialize();
    const QByteArray newList = userList(u"0"_s, {QString()}).serialize();
    QByteArray allBytes;
    for (int code = 0; code < 256; ++code)
        allBytes.append(static_cast<char>(code));
    // "й" appears both composed and as "и" plus a combining breve, so normalization has work to
    // do. The emoji takes a surrogate pair.
    const QString typed = u"Парола: й (и\u0306), € и 🙂"_s;

    // Sealed at the least cost a file may name, so that the fuzzer runs through the whole opening.
    if (!SealedVault::initialize())
        return 1;
    // One pass at the smallest memory allowed keeps every opening of these files cheap. A key is
    // usable only when the outcome is Opened.
    SealedKey key;
    if (SealedVault::makeKey(Cp1251::encode(u"парола"_s), {1, SealedVault::MinMemoryKiB}, &key)
        != SealedVault::Outcome::Opened)
        return 1;

    // Each put runs even after an earlier one fails. The exit code is 1 if any write failed.
    bool ok = true;
    ok &= put(out, u"fuzz_sealed_header"_s, u"sealed-vault"_s, SealedVault::seal(sample, key));
    ok &= put(out, u"fuzz_sealed_header"_s, u"sealed-empty-vault"_s, SealedVault::seal(empty, key));
    // Sealing nothing gives the shortest sealed file the writer makes.
    ok &= put(out, u"fuzz_sealed_header"_s, u"sealed-nothing"_s, SealedVault::seal(QByteArrayView(), key));
    ok &= put(out, u"fuzz_field_reader"_s, u"vault"_s, sample);
    ok &= put(out, u"fuzz_field_reader"_s, u"empty-vault"_s, empty);
    ok &= put(out, u"fuzz_field_reader"_s, u"users"_s, users);
    ok &= put(out, u"fuzz_field_reader"_s, u"marker"_s, marker.data());
    // This input has unquoted fields with spaces, text after a closing quote, an empty line, and
    // no CR LF at the end.
    ok &= put(out, u"fuzz_field_reader"_s, u"unquoted"_s, "  3 , ab  ,\"x\" tail, \r\n\r\nlast"_ba);
    ok &= put(out, u"fuzz_line_reader"_s, u"vault-file"_s, sampleFile);
    ok &= put(out, u"fuzz_line_reader"_s, u"two-lines"_s, twoLines);
    // Plain vault text, not encoded, as a line reader input.
    ok &= put(out, u"fuzz_line_reader"_s, u"vault"_s, sample);
    ok &= put(out, u"fuzz_vault"_s, u"sample"_s, sampleFile);
    ok &= put(out, u"fuzz_vault"_s, u"template"_s, VaultCodec::encodeFileContent(empty, offset));
    ok &= put(out, u"fuzz_vault"_s, u"two-lines"_s, twoLines);
    ok &= put(out, u"fuzz_vault"_s, u"short"_s, VaultCodec::encodeFileContent(users, offset));
    ok &= put(out, u"fuzz_user_list"_s, u"users"_s, users);
    ok &= put(out, u"fuzz_user_list"_s, u"new"_s, newList);
    // These user lists give a count alone, a count above the names given, a count that is not a
    // number, a count below the names, and a negative count.
    ok &= put(out, u"fuzz_user_list"_s, u"count-only"_s, "\"0\"\r\n"_ba);
    ok &= put(out, u"fuzz_user_list"_s, u"short"_s, "\"5\"\r\n\"\"\r\n\"Иван\"\r\n"_ba);
    ok &= put(out, u"fuzz_user_list"_s, u"not-a-number"_s, "\"две\"\r\n\"Иван\"\r\n"_ba);
    ok &= put(out, u"fuzz_user_list"_s, u"count-too-small"_s, userList(u"1"_s, {u"a"_s, u"b"_s, u"c"_s}).serialize());
    ok &= put(out, u"fuzz_user_list"_s, u"negative"_s, userList(u"-3"_s, {u"a"_s, u"b"_s}).serialize());
    ok &= put(out, u"fuzz_settings"_s, u"offset"_s, "[Ravlen]\r\noffset=7\r\n"_ba);
    // Comment lines in two styles, a foreign section, a blank line, and a key in capitals with
    // spaces around it.
    ok &= put(out, u"fuzz_settings"_s, u"comments"_s, "; note\n# note\n[a]\n\n  OFFSET = 9 \n"_ba);
    // Starts with a UTF-8 byte order mark and sets both keys.
    ok &= put(out, u"fuzz_settings"_s, u"both"_s, "\xEF\xBB\xBFoffset=5\r\nclipboardSeconds=30\r\n"_ba);
    ok &= put(out, u"fuzz_settings"_s, u"unknown"_s, "colour = blue\n"_ba);
    ok &= put(out, u"fuzz_settings"_s, u"bad"_s, "offset=3\n"_ba);
    ok &= put(out, u"fuzz_cp1251"_s, u"all-bytes"_s, allBytes);
    ok &= put(out, u"fuzz_cp1251"_s, u"bulgarian"_s, Cp1251::encode(u"Здравей, свят! Я"_s));
    // The raw UTF-16 bytes, two per character, because fuzz_cp1251 reads its input's first half as
    // char16_t values.
    ok &= put(
        out, u"fuzz_cp1251"_s, u"typed"_s, QByteArray(reinterpret_cast<const char*>(typed.utf16()), typed.size() * 2));
    return ok ? 0 : 1;
}
