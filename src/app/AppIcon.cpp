#include "AppIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

// Every picture of the program is a PNG, and Qt reads PNG by itself. Told nothing, QImageReader and
// QIcon::addFile first load each image format plugin on the system (GIF, ICO, JPEG and its library)
// to ask whether one of them wants the file, which costs the start-up several milliseconds.
QPixmap readPng(const QString& path)
{
    QImageReader reader(path, "png"_ba);
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

// The "@Nx" drawing QIcon would pick for this screen, or an empty string.
QString sharperDrawing(const QString& path)
{
    const qreal ratio = qApp->devicePixelRatio();
    if (ratio <= 1.0 || qEnvironmentVariableIsSet("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING"))
        return {};
    const qsizetype dot = path.lastIndexOf(u'.');
    for (int n = qMin(qCeil(ratio), 9); n > 1; --n) {
        QString sharp = path;
        sharp.insert(dot < 0 ? sharp.size() : dot, u"@%1x"_s.arg(n));
        if (QFile::exists(sharp))
            return sharp;
    }
    return {};
}

} // namespace

namespace AppIcon {

QList<int> sizes()
{
    return {RAVLEN_ICON_SIZES};
}

QIcon icon()
{
    // Every size is read now: the window system is handed all of them with the first window.
    QIcon icon;
    for (const int size : sizes())
        icon.addPixmap(readPng(u":/icons/ravlen-%1.png"_s.arg(size)));
    return icon;
}

QIcon none()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

QPixmap picture(const QString& path, const QSize& size)
{
    QIcon icon(readPng(path));
    if (const QString sharp = sharperDrawing(path); !sharp.isEmpty())
        icon.addPixmap(readPng(sharp));
    return icon.pixmap(size);
}

} // namespace AppIcon
