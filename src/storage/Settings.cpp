#include "Settings.h"

#include "SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QList>

using namespace Qt::StringLiterals;

namespace {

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

} // namespace

bool Settings::isSafeOffset(int offset)
{
    if (offset < 1 || offset > 255)
        return false;
    const auto landsOnLineEnd = [offset](int code) {
        const int moved = (code + offset) % 256;
        return moved == '\r' || moved == '\n';
    };
    if (landsOnLineEnd('\t') || landsOnLineEnd('\r') || landsOnLineEnd('\n'))
        return false;
    for (int code = 0x20; code <= 0xFF; ++code) {
        if (landsOnLineEnd(code))
            return false;
    }
    return true;
}

bool Settings::parse(const QByteArray& ini, Settings* settings, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    Settings result;
    const QList<QByteArray> lines = ini.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype lineNumber = i + 1;
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']'))
                return fail(u"Ред %1: незатворено име на раздел."_s.arg(lineNumber));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            return fail(u"Ред %1: очаква се „ключ=стойност“."_s.arg(lineNumber));
        const QByteArray key = line.left(eq).trimmed().toLower();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key != "offset")
            continue;
        const QString shown = QString::fromUtf8(value);
        if (!isDecimalInteger(value))
            return fail(u"Ред %1: отместването „%2“ не е цяло число."_s.arg(lineNumber).arg(shown));
        bool ok = false;
        const int offset = value.toInt(&ok, 10);
        if (!ok || !isSafeOffset(offset))
            return fail(
                u"Ред %1: отместването %2 не е позволено (позволени са например 2, 5, 6, 7, 8, 9)."_s.arg(lineNumber)
                    .arg(shown));
        result.offset = offset;
    }
    *settings = result;
    return true;
}

bool Settings::load(const QString& path, Settings* settings, QString* error)
{
    if (!QFileInfo::exists(path)) {
        *settings = Settings {};
        return true;
    }
    QByteArray content;
    QString why;
    if (!SafeFile::read(path, &content, &why)) {
        if (error)
            *error = why;
        return false;
    }
    if (!parse(content, settings, &why)) {
        if (error)
            *error = u"Грешка в настройките „%1“: %2"_s.arg(QDir::toNativeSeparators(path), why);
        return false;
    }
    return true;
}
