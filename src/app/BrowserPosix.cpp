// The Linux side of the browser: the address goes to xdg-open.
#include "BrowserStart.h"

#include "DetachedHelper.h"
#include "storage/FileMessages.h"

#include <QUrl>

#include <cerrno>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QString& helperProgram()
{
    static QString program = u"xdg-open"_s;
    return program;
}

// xdg-open's own failures (a wrong call, nothing that opens web addresses) come within a moment. Past
// this, the helper has found a browser and, outside a desktop, waits for it to be closed; its exit status
// is then the browser's, long after the press, and is not reported. The window is not held meanwhile.
constexpr auto HelperWait = 2000ms;

// A short description, shown as a title bar: it names the browser, never the helper that starts it.
QString describe(const DetachedHelper::Outcome& outcome)
{
    using State = DetachedHelper::Outcome::State;
    switch (outcome.state) {
    case State::NotStarted:
        if (outcome.error == ENOENT)
            return u"Не е намерен уеб браузър"_s;
        return u"Уеб браузърът не се стартира: %1"_s.arg(FileMessages::reason(outcome.error));
    case State::Killed:
        return u"Отварянето на адреса беше прекъснато"_s;
    case State::Exited:
        switch (outcome.code) {
        case 1:
            return u"Уеб браузърът не прие адреса"_s;
        case 2:
            return u"Адресът не беше намерен"_s;
        case 3:
            return u"Не е намерен уеб браузър"_s;
        case 4:
            return u"Уеб браузърът не успя да отвори адреса"_s;
        default:
            return u"Адресът не беше отворен (код %1)"_s.arg(outcome.code);
        }
    case State::StillRunning:
        break;
    }
    return {};
}

} // namespace

namespace Browser {

void start(const QUrl& url, QObject* context, Result done)
{
    const QString program = helperProgram();
    DetachedHelper::start(program,
                          {url.toString(QUrl::FullyEncoded)},
                          HelperWait,
                          context,
                          [done = std::move(done)](const DetachedHelper::Outcome& outcome) {
                              const bool opened = outcome.state == DetachedHelper::Outcome::State::StillRunning
                                  || (outcome.state == DetachedHelper::Outcome::State::Exited && outcome.code == 0);
                              done(opened, opened ? QString() : describe(outcome));
                          });
}

void setHelperProgram(const QString& program)
{
    helperProgram() = program.isEmpty() ? u"xdg-open"_s : program;
}

} // namespace Browser
