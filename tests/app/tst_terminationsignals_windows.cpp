// The end of a Windows session reaches the program as received(), and Windows is held back until the
// program has finished its closing.
#include "app/TerminationSignals.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <windows.h>

class TestTerminationSignalsWindows : public QObject
{
    Q_OBJECT

private slots:
    void oneObjectAtATime();
    void logoutStartsTheClosingOnce();
    void sessionEndWaitsForTheClosing();
    void cancelledEndDoesNothing();
};

void TestTerminationSignalsWindows::oneObjectAtATime()
{
    TerminationSignals first;
    QVERIFY(first.isActive());
    QTest::ignoreMessage(QtWarningMsg, "TerminationSignals: the termination signals are already taken over");
    TerminationSignals second;
    QVERIFY(!second.isActive());
}

void TestTerminationSignalsWindows::logoutStartsTheClosingOnce()
{
    TerminationSignals signals_;
    QSignalSpy received(&signals_, &TerminationSignals::received);
    QWidget window;
    window.show();
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    // Windows asks every top-level window; the closing starts once.
    QCOMPARE(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), LRESULT(TRUE));
    QCOMPARE(::SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), LRESULT(TRUE));
    QCOMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), SIGTERM);
}

void TestTerminationSignalsWindows::sessionEndWaitsForTheClosing()
{
    TerminationSignals signals_;
    bool closed = false;
    // The program's closing: queued, as the real one is, and ending with the request to quit.
    connect(&signals_, &TerminationSignals::received, this, [&closed] {
        QTimer::singleShot(0, [&closed] {
            closed = true;
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        });
    });
    QWidget window;
    window.show();
    const HWND hwnd = reinterpret_cast<HWND>(window.winId());
    QElapsedTimer timer;
    timer.start();
    ::SendMessageW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    // Done before Windows was let go, and without waiting out the whole allowance.
    QVERIFY(closed);
    QVERIFY(timer.elapsed() < 4000);
}

void TestTerminationSignalsWindows::cancelledEndDoesNothing()
{
    TerminationSignals signals_;
    QSignalSpy received(&signals_, &TerminationSignals::received);
    QWidget window;
    window.show();
    ::SendMessageW(reinterpret_cast<HWND>(window.winId()), WM_ENDSESSION, FALSE, 0);
    QCoreApplication::processEvents();
    QCOMPARE(received.count(), 0);
}

QTEST_MAIN(TestTerminationSignalsWindows)
#include "tst_terminationsignals_windows.moc"
