// ravlen-vault: the command-line vault tool. Usage: see VaultTool::usage().
#include "VaultTool.h"

#include "storage/MemoryWipe.h"
#include "storage/SealedVault.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void print(FILE* stream, const QString& text)
{
    if (text.isEmpty())
        return;
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    if (!text.endsWith(u'\n'))
        std::fputc('\n', stream);
    std::fflush(stream);
}

// One line of standard input, without its line end; from a terminal with the echo off.
bool readPassword(QString* password)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved = {};
    if (terminal) {
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        // Asked only once the echo is off: what is typed after the prompt never shows.
        const QByteArray prompt = u"Парола за достъп: "_s.toLocal8Bit();
        std::fwrite(prompt.constData(), 1, std::size_t(prompt.size()), stderr);
        std::fflush(stderr);
    }
    QByteArray line;
    bool any = false;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        any = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromLocal8Bit(line);
    MemoryWipe::release(line);
    return any;
}

} // namespace

int main(int argc, char* argv[])
{
    // The key and the vault's text are in this process: no other process of the account may read its
    // memory, and no crash leaves it in a core file.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    QCoreApplication app(argc, argv);
    if (!SealedVault::initialize()) {
        print(stderr, u"Системата не дава случайни числа, затова нищо не е променено."_s);
        return VaultTool::UsageOrFile;
    }
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    VaultTool tool(arguments, readPassword);
    const VaultTool::Exit code = tool.run();
    print(stdout, tool.out());
    print(stderr, tool.error());
    return code;
}
