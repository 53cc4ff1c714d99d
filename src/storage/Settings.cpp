/*
 * Reads the optional settings file into a Settings value. load() treats a missing entry as the
 * defaults and otherwise reads at most MaxFileSize bytes. parse() walks the lines, checks each
 * known key, and turns any problem into a message that names the line. The result is assigned only
 * when every line passes, so the caller never gets a partly applied file.
 */
#include "Settings.h"

#include "Failure.h"
#include "SafeFile.h"

#include <QDir>
#include <QList>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

// Requires an optional sign and then at least one digit, so "", "+", "-", " 5" and "0x10" are
// refused; overflow is left to toInt.
bool isDecimalInteger(const QByteArray& text)
{
    qsizetype i = (text.startsWith('+') || text.startsWith('-')) ? 1 : 0;
    if (i >= text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text.at(i) < '0' || text.at(i) > '9')
            return false;
    }
    return true;
}

// How a message points at a line: its number and its text, cut short and with control and invisible
// format characters (a stray byte-order mark) shown as "?", so that the user finds it in the file.
QString lineReference(qsizetype number, const QByteArray& line)
{
    constexpr qsizetype Shown = 60;
    // A byte-order mark in the middle of the file is shown, not dropped as at its start.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    // With this flag a byte-order mark stays as U+FEFF, a format character, and so becomes "?"
    // below.
    QString text = utf8(line);
    if (text.size() > Shown)
        text = text.left(Shown) + u'…';
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    }
    return u"Ред %1 („%2“)"_s.arg(QString::number(number), text);
}

} // namespace

bool Settings::isSafeOffset(int offset)
{
    // For offset 7, CR and LF could only come from bytes 6 and 3, which are never checked, so 7 is
    // safe. Offset 1 fails because a tab (9) becomes LF (10).
    if (offset < 1 || offset > 255)
        return false;
    const auto landsOnLineEnd = [offset](int code) {
        const int moved = (code + offset) % 256;
        return moved == '\r' || moved == '\n';
    };
    if (landsOnLineEnd('\t') || landsOnLineEnd('\r') || landsOnLineEnd('\n'))
        return false;
    // Above 10 the danger is wrapping: with offset 11, byte 0xFF becomes 266 mod 256 = 10, which
    // is LF. This refuses 11 to 237. Together with the checks above (1, 3, 4, and 253, where CR
    // wraps to LF), the safe offsets are 2, 5 to 10, 238 to 252, 254 and 255.
    for (int code = 0x20; code <= 0xFF; ++code) {
        if (landsOnLineEnd(code))
            return false;
    }
    return true;
}

bool Settings::parse(const QByteArray& ini, Settings* settings, QString* error)
{
    // Editors on some systems begin a UTF-8 file with a byte-order mark.
    const QByteArray text = ini.startsWith(Utf8Bom) ? ini.mid(qsizetype(sizeof(Utf8Bom) - 1)) : ini;
    Settings result;
    // Lines are split on LF alone; trimmed() removes the CR of a CR LF end.
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        const QString where = lineReference(i + 1, line);
        // A section header is only checked for its closing bracket, so a key means the same in any
        // section.
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return fail(error, u"%1 започва раздел, но не завършва с „]“."_s.arg(where));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // This catches both a line with no '=' (-1) and one with an empty name ("=5" gives 0).
        if (eq <= 0)
            return fail(error, u"%1 не е във вида „име=стойност“."_s.arg(where));
        // Names match case-insensitively, and a key given twice keeps its last value.
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).trimmed();
        bool ok = false;
        // ok stays false unless the value is all digits and fits an int, so "99999999999" passes
        // isDecimalInteger but fails below on !ok.
        const int number = isDecimalInteger(value) ? value.toInt(&ok, 10) : 0;
        if (key == "offset") {
            if (!isDecimalInteger(value))
                return fail(error, u"%1 дава на offset стойност, която не е цяло число."_s.arg(where));
            if (!ok || !isSafeOffset(number))
                return fail(error,
                            u"%1 дава на offset стойност, която Ravlen не може да използва; обичайната е 7 (може и "
                            u"например 2, 5, 6, 8, 9)."_s.arg(where));
            result.offset = number;
        } else if (key == "clipboardseconds") {
            if (!isDecimalInteger(value))
                return fail(error,
                            u"%1 дава на clipboardSeconds стойност, която не е цяло число секунди."_s.arg(where));
            if (!ok || number < 0 || number > MaxClipboardSeconds)
                return fail(error,
                            u"%1 дава на clipboardSeconds стойност извън границите от 0 до %2 секунди (при 0 "
                            u"клипбордът се изчиства чак при затваряне на трезора)."_s.arg(
                                where, QString::number(MaxClipboardSeconds)));
            result.clipboardSeconds = number;
        } else if (key == "vaultformat") {
            // The value is lower-cased too, so "Sealed" is accepted.
            const QByteArray format = value.toLower();
            if (format == "scrambled")
                result.vaultFormat = VaultFormat::Scrambled;
            else if (format == "sealed")
                result.vaultFormat = VaultFormat::Sealed;
            else
                return fail(error,
                            u"%1 дава на vaultFormat стойност, която Ravlen не познава; възможни са „scrambled“ "
                            u"(разбъркани, както досега) и „sealed“ (шифровани с паролата за достъп)."_s.arg(where));
        } else {
            return fail(error,
                        u"%1 съдържа настройка, която Ravlen не познава; познати са „offset“, „clipboardSeconds“ "
                        u"и „vaultFormat“."_s.arg(where));
        }
    }
    *settings = result;
    return true;
}

bool Settings::load(const QString& path, Settings* settings, QString* error)
{
    // A dangling link is not a missing file: it is refused below like any other link.
    if (!SafeFile::entryExists(path)) {
        *settings = Settings {};
        // A missing file gives the defaults and is not an error.
        return true;
    }
    QByteArray content;
    QString why;
    if (!SafeFile::read(path, &content, &why, MaxFileSize))
        return fail(error,
                    u"Ravlen не може да стартира, защото файлът с настройки Ravlen.ini не може да бъде прочетен. "
                    u"%1\n\nТрезорите не са засегнати. Поправете това или изтрийте Ravlen.ini и стартирайте Ravlen "
                    u"отново."_s.arg(why));
    // On failure *settings is left as it was, because parse() assigns it only after the last line.
    if (!parse(content, settings, &why))
        return fail(error,
                    u"Ravlen не може да стартира, защото не разбира файла с настройки Ravlen.ini. %1\n\n"
                    u"Трезорите не са засегнати. Поправете или изтрийте този ред в „%2“ и стартирайте Ravlen "
                    u"отново."_s.arg(why, QDir::toNativeSeparators(path)));
    return true;
}
