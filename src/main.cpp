#include "app/Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (!Startup::main(app))
        return 1;
    return QApplication::exec();
}
