// ravlen-vault: the command-line vault tool. Usage: see VaultTool::usage().
#include "VaultTool.h"

#include "app/CrashDumps.h"
#include "storage/MemoryWipe.h"
#include "storage/SealedVault.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#ifdef Q_OS_WIN
#include <windows.h>

#include <io.h>

#include <string>
#else
#include <termios.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef Q_OS_WIN
// A console shows what is written to it through the wide call, Cyrillic included, whatever its code
// page; a pipe or a file gets UTF-8.
void writeText(FILE* stream, const QString& text)
{
    const HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        DWORD written = 0;
        ::WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(text.utf16()), DWORD(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}
#else
void writeText(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}
#endif

void print(FILE* stream, const QString& text)
{
    if (text.isEmpty())
        return;
    writeText(stream, text.endsWith(u'\n') ? text : text + u'\n');
}

// One line of standard input, without its line end.
QByteArray readLine(bool* any)
{
    QByteArray line;
    *any = false;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        *any = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

#ifdef Q_OS_WIN
// One line of standard input: from a console with the echo off, read as the wide characters typed; from
// a pipe or a file as UTF-8.
bool readPassword(QString* password)
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (!::GetConsoleMode(input, &saved)) {
        bool any = false;
        QByteArray line = readLine(&any);
        *password = QString::fromUtf8(line);
        MemoryWipe::release(line);
        return any;
    }
    ::SetConsoleMode(input, (saved & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    // Asked only once the echo is off: what is typed after the prompt never shows.
    writeText(stderr, u"Парола за достъп: "_s);
    std::wstring line;
    wchar_t buffer[256];
    DWORD got = 0;
    bool any = false;
    while (::ReadConsoleW(input, buffer, DWORD(std::size(buffer)), &got, nullptr) && got > 0) {
        any = true;
        line.append(buffer, got);
        if (line.back() == L'\n')
            break;
    }
    ::SecureZeroMemory(buffer, sizeof buffer);
    ::SetConsoleMode(input, saved);
    writeText(stderr, u"\n"_s);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
        line.pop_back();
    *password = QString::fromWCharArray(line.data(), qsizetype(line.size()));
    ::SecureZeroMemory(line.data(), line.size() * sizeof(wchar_t));
    return any;
}
#else
// One line of standard input; from a terminal with the echo off.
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
        writeText(stderr, u"Парола за достъп: "_s);
    }
    bool any = false;
    QByteArray line = readLine(&any);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    *password = QString::fromLocal8Bit(line);
    MemoryWipe::release(line);
    return any;
}
#endif

} // namespace

int main(int argc, char* argv[])
{
    // The key and the vault's text are in this process: no crash may leave them in a dump file.
    CrashDumps::forbid();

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
