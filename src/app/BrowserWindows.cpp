// The Windows side of the browser: the address goes to the default web browser through the shell.
#include "BrowserStart.h"

#include <QDir>
#include <QThread>
#include <QUrl>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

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

void start(const QUrl& url, QObject* context, Result done)
{
    // Fully encoded: nothing in the address can reach the shell as anything but one web address.
    const std::wstring address = url.toString(QUrl::FullyEncoded).toStdWString();
    const QString helper = helperProgram();
    const std::wstring program = QDir::toNativeSeparators(helper).toStdWString();
    auto outcome = std::make_shared<DWORD>(ERROR_SUCCESS);
    // The shell may take its time (a browser that starts slowly, a handler that asks): the window is
    // not held meanwhile.
    QThread* worker = QThread::create([address, program, outcome] {
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const std::wstring argument = L"\"" + address + L"\"";
        SHELLEXECUTEINFOW run = {};
        run.cbSize = sizeof run;
        // No dialog of the shell's own: the failure is reported the program's way.
        run.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        run.lpVerb = L"open";
        run.lpFile = program.empty() ? address.c_str() : program.c_str();
        run.lpParameters = program.empty() ? nullptr : argument.c_str();
        run.nShow = SW_SHOWNORMAL;
        *outcome = ::ShellExecuteExW(&run) ? ERROR_SUCCESS : ::GetLastError();
        if (SUCCEEDED(com))
            ::CoUninitialize();
    });
    // Told on the context's thread, and never once the context is gone (the connection goes with it).
    QObject::connect(worker, &QThread::finished, context, [outcome, helper, done = std::move(done)] {
        const bool opened = *outcome == ERROR_SUCCESS;
        done(opened, opened ? QString() : describe(*outcome, helper));
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void setHelperProgram(const QString& program)
{
    helperProgram() = program;
}

} // namespace Browser
