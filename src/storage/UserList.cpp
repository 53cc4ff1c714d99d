#include "UserList.h"

#include "Failure.h"
#include "SafeFile.h"
#include "TextFile.h"

#include <QDir>
#include <QRegularExpression>

#include <cmath>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The count as the old runtime turned text into a loop bound: a decimal number with spaces
// around it, rounded half to even.
std::optional<double> countNumber(const QString& text)
{
    static const QRegularExpression number(u"^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"_s);
    const QString trimmed = text.trimmed();
    if (!number.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return std::nearbyint(value); // the default rounding mode rounds half to even
}

// The line (counted from 1) of the first name longer than the limit, or 0 when there is none. Every field
// after the count is a name, listed or not.
qsizetype lineOfTooLongName(const QByteArray& content, qsizetype limit)
{
    FieldReader reader(content);
    QString field;
    reader.readField(&field);
    for (qsizetype start = reader.position(); reader.readField(&field); start = reader.position()) {
        if (field.size() > limit)
            return content.first(start).count('\n') + 1;
    }
    return 0;
}

} // namespace

UserList UserList::parse(const QByteArray& content, bool fileExists)
{
    UserList list;
    // Every failed read leaves the last name in place, so it is appended again.
    QString lastName;
    if (!fileExists) {
        list.names.append(lastName);
        return list;
    }
    FieldReader reader(content);
    QString field;
    if (reader.readField(&field))
        list.count = field;

    const std::optional<double> bound = countNumber(list.count);
    if (!bound) {
        // The loop cannot start; the reader takes one more field instead.
        if (reader.readField(&field))
            lastName = field;
        list.names.append(lastName);
    } else {
        const double entries = *bound + 1.0;
        for (double i = 0; i < entries; ++i) {
            if (reader.readField(&field)) {
                lastName = field;
            } else if (list.names.size() >= MaxEntries) {
                break;
            }
            list.names.append(lastName);
        }
    }
    while (reader.readField(&field))
        list.unlisted.append(field);
    // The empty field that closes every list the program writes is not a name.
    if (!list.unlisted.isEmpty() && list.unlisted.last().isEmpty())
        list.unlisted.removeLast();
    return list;
}

bool UserList::read(const QString& path, UserList* list, QString* error)
{
    if (!SafeFile::entryExists(path)) {
        *list = parse({}, false);
        return true;
    }
    QByteArray content;
    if (!SafeFile::read(path, &content, error))
        return false;
    // Such a name would stall the login's list for minutes while it is laid out, and could be no user's.
    if (const qsizetype line = lineOfTooLongName(content, MaxNameLength); line > 0) {
        return fail(error,
                    u"На ред %1 на файла „%2“ има име, по-дълго от %3 знака, а такова име не може да има нито един "
                    u"потребител. Затова Ravlen не показва списъка с потребители и не променя файла; трезорите не "
                    u"са засегнати. Премахнете този ред с текстов редактор или върнете файла от резервно копие и "
                    u"стартирайте Ravlen отново."_s.arg(line)
                        .arg(QDir::toNativeSeparators(path))
                        .arg(MaxNameLength));
    }
    *list = parse(content, true);
    return true;
}

UserList UserList::withUser(const QString& name) const
{
    UserList next;
    next.names = names + unlisted;
    next.names.append(name);
    // The reader takes count + 1 entries.
    next.count = QString::number(next.names.size() - 1);
    return next;
}

QByteArray UserList::serialize() const
{
    FieldWriter writer;
    writer.writeField(count);
    for (const QString& name : names)
        writer.writeField(name);
    writer.writeField(QString());
    return writer.data();
}

bool UserList::write(const QString& path, QString* error) const
{
    return SafeFile::write(path, serialize(), error);
}
