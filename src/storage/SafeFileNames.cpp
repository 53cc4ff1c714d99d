/*
 * Builds and recognizes the names of a write's temporary files: the target's name, then the shared
 * infix, then seven lowercase base-36 characters from the system random generator. isTemporaryOf
 * ties a candidate to one target, while isTemporaryName checks only a name's tail, so a folder can
 * be swept without knowing its targets.
 */
#include "SafeFileNames.h"

#include "SafeFile.h"

#include <QRandomGenerator>
#include <QStringView>

#include <cstring>

namespace {

constexpr qsizetype RandomLength = 7;

bool isRandomPart(QStringView part)
{
    for (const QChar c : part) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

} // namespace

namespace SafeFile {

QByteArray randomPart()
{
    return QByteArray::number(QRandomGenerator::system()->generate(), 36).rightJustified(RandomLength, '0');
}

bool isTemporaryOf(const QString& target, const QString& candidate)
{
    const QString prefix = target + QLatin1String(TemporaryInfix);
    return candidate.size() == prefix.size() + RandomLength && candidate.startsWith(prefix)
        && isRandomPart(QStringView(candidate).sliced(prefix.size()));
}

bool isTemporaryName(const QString& fileName)
{
    // The infix must start past position zero, so at least one character of a target name stands
    // before it.
    const qsizetype infix = fileName.size() - RandomLength - qsizetype(std::strlen(TemporaryInfix));
    return infix > 0 && QStringView(fileName).sliced(infix).startsWith(QLatin1String(TemporaryInfix))
        && isRandomPart(QStringView(fileName).sliced(fileName.size() - RandomLength));
}

} // namespace SafeFile
