#include "access/LoginWindow.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (!Startup::main(app))
        return 1;
    LoginWindow::instance().show();
    return QApplication::exec();
}
