// Takes the single-instance lock of the folder given as its first argument, as a separate process would.
// Prints "held" and keeps the lock until its standard input is closed, or prints "busy" or "failed" and
// ends with code 1. What the lock tells the user goes to standard error. With "--start-child" it first
// starts a program of its own that outlives it ("sleep"), and prints its process number after "held".
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    // Whatever it has to say, a failure or a replaced lock, goes to standard error.
    QString said;
    const auto result = instance.acquire(&said, &said);
    if (!said.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(said));
    if (result != SingleInstance::Result::Acquired) {
        std::puts(result == SingleInstance::Result::HeldByOther ? "busy" : "failed");
        return 1;
    }
    qint64 child = 0;
    if (argc > 2 && qstrcmp(argv[2], "--start-child") == 0)
        QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("60")}, {}, &child);
    if (child > 0)
        std::printf("held %lld\n", static_cast<long long>(child));
    else
        std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    return 0;
}
