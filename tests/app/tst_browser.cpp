#include "app/PlatformServices.h"
#include "app/SingleInstance.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
        QString error;
        QVERIFY(!Browser::open(u"https://example.com"_s, &error));
        QVERIFY2(error.contains(says), qPrintable(error));
        QVERIFY(noChildLeft());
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
        QString error;
        const bool opened = Browser::open(location, &error);
        QDir::setCurrent(QDir::tempPath());
        QVERIFY2(opened, qPrintable(error));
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
        QCOMPARE(lock.acquire(), SingleInstance::Result::Acquired);
        // A file opened without close-on-exec, as a library might.
        const QString plain = dir.filePath(u"plain.txt"_s);
        const int plainFd = ::open(QFile::encodeName(plain).constData(), O_CREAT | O_RDWR, 0600);
        QVERIFY(plainFd >= 0);
        Browser::setHelperProgram(writeHelper(dir,
                                              "for fd in /proc/$$/fd/* /proc/$PPID/fd/*; do readlink \"$fd\"; "
                                              "done > \"${0%/*}/files\"\n"
                                              "echo $$ > \"${0%/*}/pid\"\n"
                                              "exec sleep 60"_ba));

        QString error;
        const bool opened = Browser::open(u"https://example.com"_s, &error);
        ::close(plainFd);
        QVERIFY2(opened, qPrintable(error));
        QTRY_VERIFY(!readFile(dir.filePath(u"pid"_s)).isEmpty());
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
