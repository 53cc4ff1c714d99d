#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The secret the program last put on the clipboard, until it is taken off again.
struct Secret
{
    // Qt deletes the data once anything else is put on the clipboard, which empties the pointer.
    QPointer<QMimeData> data;
    QString text;
    QPointer<QTimer> timer;
    std::chrono::milliseconds clearAfter = 20s;
};

Secret& secret()
{
    static Secret current;
    return current;
}

void forget()
{
    Secret& s = secret();
    if (s.timer)
        s.timer->stop();
    s.data = nullptr;
    s.text.clear();
}

// Only what the program put there goes: a text copied since, here or in another program, stays.
void clearIfStillThere()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const Secret& s = secret();
    const QMimeData* now = clipboard->mimeData(QClipboard::Clipboard);
    if ((s.data && now == s.data) || (clipboard->ownsClipboard() && clipboard->text() == s.text))
        clipboard->clear(QClipboard::Clipboard);
    // The same password selected in one of the program's boxes is offered to middle-click pasting.
    if (clipboard->supportsSelection() && clipboard->ownsSelection()
        && clipboard->text(QClipboard::Selection) == s.text)
        clipboard->clear(QClipboard::Selection);
    forget();
}

} // namespace

namespace Clipboard {

void clear()
{
    forget();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Text selected in the program's boxes (a user name, a password shown plainly) is offered to
    // middle-click pasting on X11; what the program itself offers goes with the clipboard.
    if (clipboard->supportsSelection() && clipboard->ownsSelection())
        clipboard->clear(QClipboard::Selection);
}

void putSecret(const QString& text)
{
    auto* mime = new QMimeData;
    mime->setText(text);
    // Clipboard managers (Klipper and others that honour it) leave such text out of their history.
    mime->setData(u"x-kde-passwordManagerHint"_s, QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);

    Secret& s = secret();
    s.data = mime;
    s.text = text;
    if (s.clearAfter <= 0ms) {
        if (s.timer)
            s.timer->stop();
        return;
    }
    if (!s.timer) {
        s.timer = new QTimer(QCoreApplication::instance());
        s.timer->setSingleShot(true);
        QObject::connect(s.timer, &QTimer::timeout, &clearIfStillThere);
    }
    s.timer->start(s.clearAfter);
}

void setClearAfter(std::chrono::milliseconds delay)
{
    secret().clearAfter = std::clamp(delay, 0ms, std::chrono::milliseconds(INT_MAX));
}

void setClearAfterSeconds(int seconds)
{
    setClearAfter(std::chrono::seconds(std::clamp(seconds, 0, INT_MAX / 1000)));
}

} // namespace Clipboard
