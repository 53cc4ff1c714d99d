/*
 * Writes and reads the lock record: content() joins the process number, the program name and
 * hostName() as newline-ended lines, and holderComputer() returns the third line only when the
 * bytes follow that layout.
 */
#include "LockContent.h"

#include <QCoreApplication>
#include <QList>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace LockContent {

QString hostName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? u"localhost"_s : host;
}

QByteArray content()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + "\nRavlen\n" + hostName().toUtf8() + '\n';
}

QString holderComputer(const QByteArray& bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // Three newline-ended lines split into four parts, the last one empty.
    if (lines.size() < 4 || lines[0].isEmpty() || lines[0].size() > 10 || lines[2].isEmpty())
        return {};
    for (const char c : lines[0]) {
        if (c < '0' || c > '9')
            return {};
    }
    if (lines[0].toLongLong() <= 0)
        return {};
    const QString host = QString::fromUtf8(lines[2]).trimmed();
    for (const QChar c : host) {
        if (!c.isPrint())
            return {};
    }
    return host;
}

} // namespace LockContent
