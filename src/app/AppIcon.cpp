#include "AppIcon.h"

#include <QIcon>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace AppIcon {

QIcon icon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/ravlen-%1.png"_s.arg(size), QSize(size, size));
    return icon;
}

QIcon none()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace AppIcon
