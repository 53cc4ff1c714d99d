/*
 * Tests TerminationSignals, which turns SIGTERM, SIGHUP and SIGINT into its received(int) signal
 * on the event loop instead of ending the process. Signals that arrive while a received() handler
 * is still running are delivered too, in the order they came. Destroying the object puts back the
 * handlers that were installed before it. While one object holds the signals, a second one only
 * warns and stays inactive.
 */
#include "app/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalArrivesOnTheEventLoopAndTheProgramLivesOn_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalArrivesOnTheEventLoopAndTheProgramLivesOn()
    {
        QFETCH(int, signalNumber);
        TerminationSignals termination;
        QVERIFY(termination.isActive());
        QSignalSpy spy(&termination, &TerminationSignals::received);
        // raise() returning 0 and the test going on show the process survived; QTRY_COMPARE runs
        // the event loop until the queued delivery arrives.
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }

    // The closing takes a while (the vault is written back); a signal that comes meanwhile, the user's
    // second Ctrl+C or the system's reminder, must not end the program half way.
    void secondSignalDuringTheClosingArrivesAsWell()
    {
        TerminationSignals termination;
        QList<int> seen;
        bool closingDone = false;
        connect(&termination, &TerminationSignals::received, this, [&](int number) {
            seen.append(number);
            // Only the first delivery raises more signals, so the nested deliveries do not keep
            // raising.
            if (seen.size() > 1)
                return;
            ::raise(SIGINT);
            ::raise(SIGTERM);
            // The closing runs on, with events, while the signals come in.
            QTest::qWait(50);
            closingDone = true;
        });
        ::raise(SIGTERM);
        // Expected: the first SIGTERM, then the SIGINT and SIGTERM raised inside its handler while
        // qWait ran the event loop.
        QTRY_COMPARE(seen.size(), 3);
        QVERIFY(closingDone);
        QCOMPARE(seen, QList<int>({SIGTERM, SIGINT, SIGTERM}));
    }

    void handlersBeforeAreRestored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before = {};
        // SIGHUP is set to be ignored first, so the test can tell whether that earlier setting
        // comes back.
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        {
            TerminationSignals termination;
            struct sigaction during = {};
            ::sigaction(SIGHUP, nullptr, &during);
            QVERIFY(during.sa_handler != SIG_IGN);
            // SA_RESTART lets a system call interrupted by the signal resume instead of failing.
            QVERIFY(during.sa_flags & SA_RESTART);
        }
        struct sigaction after = {};
        ::sigaction(SIGHUP, &before, &after);
        QVERIFY(after.sa_handler == SIG_IGN);
    }

    void onlyOneObjectHoldsTheSignals()
    {
        TerminationSignals first;
        QTest::ignoreMessage(QtWarningMsg, "TerminationSignals: the termination signals are already taken over");
        TerminationSignals second;
        QVERIFY(first.isActive());
        QVERIFY(!second.isActive());
        QSignalSpy spy(&first, &TerminationSignals::received);
        ::raise(SIGTERM);
        QTRY_COMPARE(spy.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
