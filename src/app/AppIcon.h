#pragma once

#include <QList>

class QIcon;
class QPixmap;
class QSize;
class QString;

// The program's icon, drawn for it in several sizes, and the pictures of the login window
// (":/images/user.png" beside the user list, ":/images/key.png" beside the password box).
namespace AppIcon {

// The sizes the icon is drawn in, smallest first; the build's one list of them.
QList<int> sizes();
QIcon icon();
// An icon that shows nothing, for a window that must not carry the program's icon: a window left
// without an icon of its own would show the application's.
QIcon none();
// One of the program's PNG pictures at the given size, as QIcon(path).pixmap(size) gives it: on a
// screen of higher density from its sharper drawing "<name>@2x.png" where there is one.
QPixmap picture(const QString& path, const QSize& size);

} // namespace AppIcon
