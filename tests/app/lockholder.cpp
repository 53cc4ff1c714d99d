// Takes the single-instance lock of the folder given as its argument, as a separate process would.
// Prints "held" and keeps the lock until its standard input is closed, or prints "busy" or "failed"
// and ends with code 1.
#include "app/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const auto result = instance.acquire();
    if (result != SingleInstance::Result::Acquired) {
        std::puts(result == SingleInstance::Result::HeldByOther ? "busy" : "failed");
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    return 0;
}
