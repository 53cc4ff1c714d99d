#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString cannotWrite(const QString& path, const QString& why)
{
    return u"Файлът „%1“ не може да бъде записан: %2"_s.arg(QDir::toNativeSeparators(path), why);
}

} // namespace

namespace SafeFile {

bool write(const QString& path, const QByteArray& data, QString* error)
{
    QSaveFile file(path);
    // Writing straight into the target would lose the old file on a failure half way.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, cannotWrite(path, file.errorString()));
        return false;
    }
    // The temporary file becomes the target, so the permissions are set before it is renamed.
    if (!file.setPermissions(OwnerFile)) {
        setError(error, cannotWrite(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    // A write that stops short (a full disk, a file size limit) sets no error; writing the rest
    // again then fails with the system's reason, which is what the user is told.
    for (qsizetype done = 0; done < data.size();) {
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0) {
            setError(error, cannotWrite(path, file.errorString()));
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    if (!file.commit()) {
        setError(error, cannotWrite(path, file.errorString()));
        return false;
    }
    return true;
}

bool read(const QString& path, QByteArray* data, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        setError(error, u"Файлът „%1“ не съществува."_s.arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        const QString why = QFileInfo(path).isDir() ? u"това е папка"_s : file.errorString();
        setError(error, u"Файлът „%1“ не може да бъде прочетен: %2"_s.arg(QDir::toNativeSeparators(path), why));
        return false;
    }
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error,
                 u"Файлът „%1“ не може да бъде прочетен: %2"_s.arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    *data = std::move(content);
    return true;
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.exists()) {
        setError(error, u"Папката „%1“ вече съществува."_s.arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (!info.dir().exists()) {
        setError(error,
                 u"Папката „%1“ не може да бъде създадена: няма папка „%2“."_s.arg(
                     QDir::toNativeSeparators(path), QDir::toNativeSeparators(info.absolutePath())));
        return false;
    }
    if (!QDir().mkdir(path, OwnerFolder)) {
        setError(error, u"Папката „%1“ не може да бъде създадена."_s.arg(QDir::toNativeSeparators(path)));
        return false;
    }
    // mkdir's mode passes through the umask; make sure the folder is owner-only whatever it is.
    QFile::setPermissions(path, OwnerFolder);
    return true;
}

} // namespace SafeFile
