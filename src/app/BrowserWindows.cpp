// The Windows side of the browser: the address goes to the default web browser through the shell.
#include "PlatformServices.h"

#include <QDir>
#include <QUrl>

#include <windows.h>

#include <shellapi.h>

using namespace Qt::StringLiterals;

namespace {

std::function<bool(const QUrl&, QString*)>& browserOpener()
{
    static std::function<bool(const QUrl&, QString*)> opener;
    return opener;
}

// Tests only: a program started with the address in place of the shell's default browser.
QString& helperProgram()
{
    static QString program;
    return program;
}

QString describe(DWORD error, const QString& program)
{
    switch (error) {
    case ERROR_NO_ASSOCIATION:
        return u"Не е намерен уеб браузър, който да отвори адреса."_s;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return program.isEmpty() ? u"Не е намерен уеб браузър, който да отвори адреса."_s
                                 : u"Не е намерена програмата %1, чрез която се отварят уеб адресите."_s.arg(program);
    case ERROR_CANCELLED:
        return u"Отварянето на адреса беше отказано."_s;
    default:
        return u"Уеб браузърът не успя да отвори адреса: %1"_s.arg(qt_error_string(int(error)));
    }
}

} // namespace

namespace Browser {

bool open(const QString& location, QString* error)
{
    const QUrl url = QUrl::fromUserInput(location.trimmed());
    const QString scheme = url.scheme().toLower();
    // Only web addresses go out: a file: link or a program path would make the shell open or run
    // something on this machine.
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) {
        if (error)
            *error = location.trimmed().isEmpty() ? u"Няма адрес, който да бъде отворен."_s
                                                  : u"„%1“ не е уеб адрес."_s.arg(location);
        return false;
    }
    if (browserOpener())
        return browserOpener()(url, error);

    // Fully encoded: nothing in the address can reach the shell as anything but one web address.
    const std::wstring address = url.toString(QUrl::FullyEncoded).toStdWString();
    const std::wstring program = QDir::toNativeSeparators(helperProgram()).toStdWString();
    const std::wstring argument = L"\"" + address + L"\"";
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof run;
    // No dialog of the shell's own: the failure is reported the program's way.
    run.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    run.lpVerb = L"open";
    run.lpFile = program.empty() ? address.c_str() : program.c_str();
    run.lpParameters = program.empty() ? nullptr : argument.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&run))
        return true;
    if (error)
        *error = describe(::GetLastError(), helperProgram());
    return false;
}

void setOpener(std::function<bool(const QUrl& url, QString* error)> opener)
{
    browserOpener() = std::move(opener);
}

void setHelperProgram(const QString& program)
{
    helperProgram() = program;
}

} // namespace Browser
