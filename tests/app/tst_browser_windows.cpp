// "Отиди" on Windows: web addresses only, to the shell's default browser, failures told.
#include "app/Browser.h"

#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

// Tests Browser::open on Windows, swapping the opener for a recorder so no browser starts, except
// in failureIsTold.
class TestBrowserWindows : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void webAddressesGoOut_data();
    void webAddressesGoOut();
    void otherLocationsStayIn_data();
    void otherLocationsStayIn();
    void failureIsTold();

private:
    // Opens the location and waits for the answer, which may come from the event loop.
    bool open(const QString& location, QString* error);
};

// The callback writes into locals of this frame; waiting until answered is set keeps them alive
// for it, and qFatal ends the run if no answer comes in 10 seconds.
bool TestBrowserWindows::open(const QString& location, QString* error)
{
    bool answered = false;
    bool result = false;
    Browser::open(location, this, [&](bool opened, const QString& why) {
        answered = true;
        result = opened;
        *error = why;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 10000))
        qFatal("The browser's answer never came");
    return result;
}

void TestBrowserWindows::cleanup()
{
    // Both hooks go back to their defaults so no test's stub or helper leaks into the next.
    Browser::setOpener({});
    Browser::setHelperProgram({});
}

void TestBrowserWindows::webAddressesGoOut_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("address");
    QTest::newRow("bare name") << u"example.com"_s << u"http://example.com"_s;
    // Surrounding spaces are dropped and the Cyrillic path is sent as percent-encoded UTF-8.
    QTest::newRow("https") << u" https://bank.bg/вход?a=1&b=2 "_s
                           << u"https://bank.bg/%D0%B2%D1%85%D0%BE%D0%B4?a=1&b=2"_s;
    // The double quote is encoded as %22 while & stays as it is.
    QTest::newRow("quote in address") << u"http://x.bg/\"&calc"_s << u"http://x.bg/%22&calc"_s;
}

void TestBrowserWindows::webAddressesGoOut()
{
    QFETCH(QString, location);
    QFETCH(QString, address);
    QString sent;
    // The recorder keeps the fully encoded address and reports success without opening anything.
    Browser::setOpener([&sent](const QUrl& url, QString*) {
        sent = url.toString(QUrl::FullyEncoded);
        return true;
    });
    QString error;
    QVERIFY(open(location, &error));
    QCOMPARE(sent, address);
}

void TestBrowserWindows::otherLocationsStayIn_data()
{
    QTest::addColumn<QString>("location");
    // Each row must be refused before the opener is reached, with a non-empty reason.
    QTest::newRow("empty") << QString();
    QTest::newRow("program") << u"C:\\Windows\\System32\\calc.exe"_s;
    QTest::newRow("file link") << u"file:///C:/Windows/win.ini"_s;
    QTest::newRow("share") << u"\\\\server\\share\\run.bat"_s;
    QTest::newRow("script") << u"javascript:alert(1)"_s;
}

void TestBrowserWindows::otherLocationsStayIn()
{
    QFETCH(QString, location);
    bool called = false;
    Browser::setOpener([&called](const QUrl&, QString*) {
        called = true;
        return true;
    });
    QString error;
    QVERIFY(!open(location, &error));
    QVERIFY(!called);
    QVERIFY(!error.isEmpty());
}

void TestBrowserWindows::failureIsTold()
{
    // The shell is asked for real: a browser program that is not there.
    Browser::setHelperProgram(u"C:/Липсва/browser.exe"_s);
    QString error;
    QVERIFY(!open(u"https://example.com"_s, &error));
    QVERIFY2(error.contains(u"Не е намерена програмата"_s), qPrintable(error));
}

QTEST_MAIN(TestBrowserWindows)
#include "tst_browser_windows.moc"
