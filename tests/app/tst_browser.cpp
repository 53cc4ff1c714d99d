#include "app/Browser.h"
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A stand-in for xdg-open: a shell script with the given body.
QString writeHelper(const QTemporaryDir& dir, const QByteArray& body, bool executable = true)
{
    const QString path = dir.filePath(u"xdg-open"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + body + '\n') < 0)
        qWarning("cannot write %s", qPrintable(path));
    file.close();
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                              | (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
    return path;
}

// No child of this process is left behind, running or as a zombie.
bool noChildLeft()
{
    int status = 0;
    return ::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 parentOf(qint64 pid)
{
    // The field after the parenthesised command name, which may hold spaces.
    const QByteArray stat = readFile(u"/proc/%1/stat"_s.arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.value(1).toLongLong();
}

// No process runs the stand-in helper any more.
bool noHelperRuns(const QString& helper)
{
    const QByteArray path = QFile::encodeName(helper);
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::none_of(processes.begin(), processes.end(), [&](const QString& pid) {
        return readFile(u"/proc/%1/cmdline"_s.arg(pid)).contains(path);
    });
}

// What one press of "Отиди" learns, once it has learnt it.
struct Answer
{
    int count = 0;
    bool opened = false;
    QString error;
};

// Starts the opening; the answer comes from the event loop.
void openInto(const QString& location, QObject* context, Answer* answer)
{
    Browser::open(location, context, [answer](bool opened, const QString& error) {
        ++answer->count;
        answer->opened = opened;
        answer->error = error;
    });
}

} // namespace

class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Browser::setHelperProgram({}); }

    // What the caller shows as the title of "Error displaying file" when xdg-open fails.
    void helperFailureIsReported_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: no helper program at all
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("says");
        QTest::newRow("wrong call (1)") << "exit 1"_ba << true << u"не прие адреса"_s;
        QTest::newRow("not found (2)") << "exit 2"_ba << true << u"Адресът не беше намерен"_s;
        QTest::newRow("no browser (3)") << "exit 3"_ba << true << u"Не е намерен уеб браузър"_s;
        QTest::newRow("browser failed (4)") << "exit 4"_ba << true << u"не успя да отвори"_s;
        QTest::newRow("other code") << "exit 9"_ba << true << u"(код 9)"_s;
        QTest::newRow("killed") << "kill -TERM $$"_ba << true << u"беше прекъснато"_s;
        QTest::newRow("cannot be run") << "exit 0"_ba << false << u"Уеб браузърът не се стартира"_s;
        QTest::newRow("missing") << QByteArray() << true << u"Не е намерен уеб браузър"_s;
    }
    void helperFailureIsReported()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, executable);
        QFETCH(QString, says);
        QTemporaryDir dir;
        Browser::setHelperProgram(body.isEmpty() ? dir.filePath(u"xdg-open"_s) : writeHelper(dir, body, executable));
        Answer answer;
        openInto(u"https://example.com"_s, this, &answer);
        QTRY_COMPARE_WITH_TIMEOUT(answer.count, 1, 10000);
        QVERIFY(!answer.opened);
        QVERIFY2(answer.error.contains(says), qPrintable(answer.error));
        QVERIFY(noChildLeft());
    }

    // The press returns before the helper has answered, and the event loop runs on while it works: this
    // helper answers only after the test, running after the press, has let it. Its failure still reaches
    // the window.
    void pressDoesNotWaitForTheHelper()
    {
        QTemporaryDir dir;
        Browser::setHelperProgram(writeHelper(dir, "while [ ! -e \"${0%/*}/go\" ]; do sleep 0.05; done\nexit 3"_ba));
        Answer answer;
        openInto(u"https://example.com"_s, this, &answer);
        QCOMPARE(answer.count, 0);
        QFile go(dir.filePath(u"go"_s));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_COMPARE_WITH_TIMEOUT(answer.count, 1, 10000);
        QVERIFY(!answer.opened);
        QVERIFY2(answer.error.contains(u"Не е намерен уеб браузър"_s), qPrintable(answer.error));
        QVERIFY(noChildLeft());
    }

    // A window closed before the helper answers hears nothing of it.
    void answerAfterTheWindowIsGoneIsDropped()
    {
        QTemporaryDir dir;
        Browser::setHelperProgram(writeHelper(dir, "while [ ! -e \"${0%/*}/go\" ]; do sleep 0.05; done\nexit 3"_ba));
        Answer answer;
        auto* window = new QObject;
        openInto(u"https://example.com"_s, window, &answer);
        delete window;
        QFile go(dir.filePath(u"go"_s));
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        // Whatever the helper does now, nothing is called; its end is seen through the stand-in's exit.
        QTRY_VERIFY_WITH_TIMEOUT(noHelperRuns(dir.filePath(u"xdg-open"_s)), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(answer.count, 0);
    }

    // The address is one argument of the helper, whatever it holds; no shell reads it.
    void helperGetsTheAddressAsOneArgument_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QByteArray>("argument");
        QTest::newRow("shell expansions") << u"https://example.com/a?q=1;touch${IFS}x&b=$(touch y)"_s
                                          << "https://example.com/a?q=1;touch$%7BIFS%7Dx&b=$(touch%20y)"_ba;
        QTest::newRow("quotes") << u"example.com/'quoted' \"double\" `touch z`"_s
                                << "http://example.com/'quoted'%20%22double%22%20%60touch%20z%60"_ba;
        QTest::newRow("Cyrillic") << u"https://пример.бг/път?x=а б"_s
                                  << "https://xn--e1afmkfd.xn--90ae/%D0%BF%D1%8A%D1%82?x=%D0%B0%20%D0%B1"_ba;
        QTest::newRow("looks like an option")
            << u"http://example.com/-x --help"_s << "http://example.com/-x%20--help"_ba;
    }
    void helperGetsTheAddressAsOneArgument()
    {
        QFETCH(QString, location);
        QFETCH(QByteArray, argument);
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        Browser::setHelperProgram(writeHelper(dir, "printf '%s\\n%s' \"$#\" \"$1\" > arguments"_ba));
        Answer answer;
        openInto(location, this, &answer);
        QTRY_COMPARE_WITH_TIMEOUT(answer.count, 1, 10000);
        QDir::setCurrent(QDir::tempPath());
        QVERIFY2(answer.opened, qPrintable(answer.error));
        QCOMPARE(readFile(dir.filePath(u"arguments"_s)), "1\n" + argument);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({u"arguments"_s, u"xdg-open"_s}));
        QVERIFY(noChildLeft());
    }

    // Outside a desktop xdg-open stays until the browser is closed. The press still returns, the browser
    // runs on in a session of its own, after this program too, and holds none of its files.
    void browserThatRunsOnHoldsNothingOfTheProgram()
    {
        QTemporaryDir dir;
        SingleInstance lock(dir.path());
        QCOMPARE(lock.acquire(nullptr), SingleInstance::Result::Acquired);
        // A file opened without close-on-exec, as a library might.
        const QString plain = dir.filePath(u"plain.txt"_s);
        const int plainFd = ::open(QFile::encodeName(plain).constData(), O_CREAT | O_RDWR, 0600);
        QVERIFY(plainFd >= 0);
        Browser::setHelperProgram(writeHelper(dir,
                                              "for fd in /proc/$$/fd/* /proc/$PPID/fd/*; do readlink \"$fd\"; "
                                              "done > \"${0%/*}/files\"\n"
                                              "echo $$ > \"${0%/*}/pid\"\n"
                                              "exec sleep 60"_ba));

        Answer answer;
        openInto(u"https://example.com"_s, this, &answer);
        ::close(plainFd);
        QTRY_VERIFY(!readFile(dir.filePath(u"pid"_s)).isEmpty());
        // It is still running when the wait for its answer ends: that counts as opened.
        QTRY_COMPARE_WITH_TIMEOUT(answer.count, 1, 10000);
        QVERIFY2(answer.opened, qPrintable(answer.error));
        const pid_t browser = pid_t(readFile(dir.filePath(u"pid"_s)).trimmed().toLongLong());
        QCOMPARE(::kill(browser, 0), 0);
        QVERIFY(::getsid(browser) != ::getsid(0));
        QVERIFY(parentOf(browser) != QCoreApplication::applicationPid());
        QVERIFY(noChildLeft());
        const QByteArray files = readFile(dir.filePath(u"files"_s));
        ::kill(browser, SIGKILL);
        QVERIFY(!files.isEmpty());
        QVERIFY2(!files.contains(QFile::encodeName(SingleInstance::lockFile(dir.path()))), files.constData());
        QVERIFY2(!files.contains(QFile::encodeName(plain)), files.constData());
    }
};

QTEST_GUILESS_MAIN(TestBrowser)
#include "tst_browser.moc"
