#pragma once

class QIcon;

// The program's icon, drawn for it in several sizes, and the pictures of the login window
// (":/images/user.png" beside the user list, ":/images/key.png" beside the password box).
namespace AppIcon {

QIcon icon();
// An icon that shows nothing, for a window that must not carry the program's icon: a window left
// without an icon of its own would show the application's.
QIcon none();

} // namespace AppIcon
