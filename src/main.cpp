#include "access/ProgramStart.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (!ProgramStart::run(app))
        return 1;
    return QApplication::exec();
}
