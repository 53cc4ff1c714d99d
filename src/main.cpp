/*
 * Starts the program and exits with code 1 if the start fails.
 */
#include "Program.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Program program(app);
    if (!program.start())
        return 1;
    return QApplication::exec();
}
