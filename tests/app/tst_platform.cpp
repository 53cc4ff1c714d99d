/*
 * Tests the platform helpers: opening web addresses, putting secrets on the clipboard and clearing
 * them later, and routing message boxes to a handler. Browser::setOpener swaps the launcher for a
 * lambda that records the URL it gets, and cleanup resets it after each test. The clipboard tests
 * shorten the clearing delay with setClearAfter, then put back 20 seconds and empty the clipboard,
 * so no pending clearing or leftover text reaches the next test.
 */
#include "app/Browser.h"
#include "app/Clipboard.h"
#include "app/MessageBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function, so no opener that refers to a finished test's locals stays
    // installed.
    void cleanup() { Browser::setOpener({}); }

    void browserGetsWebAddressesOnly_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("opened"); // empty: refused
        QTest::newRow("full address") << u"https://example.com/login?a=1"_s << u"https://example.com/login?a=1"_s;
        QTest::newRow("plain http") << u"http://example.com"_s << u"http://example.com"_s;
        // A bare host is given the http scheme, and surrounding spaces are trimmed first.
        QTest::newRow("bare host") << u"example.com"_s << u"http://example.com"_s;
        QTest::newRow("surrounding spaces") << u"  example.com/x "_s << u"http://example.com/x"_s;
        // Local files, program paths, other schemes, empty text and plain names are all refused.
        QTest::newRow("file link") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("program path") << u"/usr/bin/xterm"_s << QString();
        QTest::newRow("other scheme") << u"javascript:alert(1)"_s << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("a place name") << u"Банка ДСК"_s << QString();
    }
    void browserGetsWebAddressesOnly()
    {
        QFETCH(QString, location);
        QFETCH(QString, opened);
        QList<QUrl> urls;
        // Records each URL handed over and reports success; the error out-parameter is never
        // filled.
        Browser::setOpener([&](const QUrl& url, QString*) {
            urls.append(url);
            return true;
        });
        QString error;
        int answers = 0;
        bool ok = false;
        // The callback counts its calls, so an answer that comes late or twice fails the check
        // below.
        Browser::open(location, this, [&](bool result, const QString& why) {
            ++answers;
            ok = result;
            error = why;
        });
        // Refused or handed to the opener: told at once.
        QCOMPARE(answers, 1);
        // Success is expected exactly for the rows that name an opened address.
        QCOMPARE(ok, !opened.isEmpty());
        if (ok) {
            QCOMPARE(urls.size(), 1);
            QCOMPARE(urls.first().toString(), opened);
        } else {
            QVERIFY(urls.isEmpty());
            // A refusal must hand nothing to the opener and must come with a reason.
            QVERIFY(!error.isEmpty());
        }
    }

    void secretsAreMarkedForClipboardHistories()
    {
        Clipboard::putSecret(u"пароля"_s);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), u"пароля"_s);
        // Besides the text, the data carries this format with the value "secret", the mark
        // clipboard histories can go by.
        QCOMPARE(mime->data(u"x-kde-passwordManagerHint"_s), QByteArrayLiteral("secret"));
        Clipboard::clear();
        // Clear empties the clipboard right away, whatever delay is set.
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    // A copied password leaves the clipboard after the delay, unless something else was copied since.
    void copiedSecretIsTakenOffAgain_data()
    {
        QTest::addColumn<int>("delayMs"); // 0: never
        QTest::addColumn<QString>("meanwhile"); // "other": another text copied; "again": a second secret
        QTest::addColumn<QString>("left"); // what the clipboard holds in the end
        QTest::newRow("cleared after the delay") << 200 << QString() << QString();
        QTest::newRow("another text copied meanwhile") << 200 << u"other"_s << u"ivan.petrov"_s;
        QTest::newRow("a second secret copied") << 200 << u"again"_s << QString();
        // A zero delay means the secret is never taken off, checked after a fixed 800 ms wait.
        QTest::newRow("never") << 0 << QString() << u"Tajna-1234"_s;
    }
    void copiedSecretIsTakenOffAgain()
    {
        QFETCH(int, delayMs);
        QFETCH(QString, meanwhile);
        QFETCH(QString, left);
        QClipboard* clipboard = QGuiApplication::clipboard();
        Clipboard::setClearAfter(std::chrono::milliseconds(delayMs));
        Clipboard::putSecret(u"Tajna-1234"_s);
        QCOMPARE(clipboard->text(), u"Tajna-1234"_s);
        // Ordinary text copied meanwhile must survive the pending clearing.
        if (meanwhile == u"other"_s)
            clipboard->setText(u"ivan.petrov"_s);
        else if (meanwhile == u"again"_s)
            Clipboard::putSecret(u"Druga-5678"_s);

        if (left.isEmpty()) {
            // Rows expecting an empty clipboard poll for up to 10 seconds, well beyond the 200 ms
            // delay.
            QTRY_VERIFY_WITH_TIMEOUT(clipboard->text().isEmpty(), 10000);
        } else {
            // Well past the delay a clearing would have happened.
            QTest::qWait(std::max(delayMs, 200) * 4);
            // Reached after four times the delay, at least 800 ms, by when any clearing would have
            // happened.
            QCOMPARE(clipboard->text(), left);
        }
        // Restores the 20-second delay and empties the clipboard for the next test.
        Clipboard::setClearAfterSeconds(20);
        clipboard->clear();
    }

    // Closing the vault clears at once; the pending clearing then has nothing left to do.
    void clearingAtCloseIsImmediate()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        Clipboard::setClearAfter(std::chrono::milliseconds(200));
        Clipboard::putSecret(u"Tajna-1234"_s);
        // Clear comes while the 200 ms clearing started by putSecret is still pending.
        Clipboard::clear();
        QVERIFY(clipboard->text().isEmpty());
        clipboard->setText(u"ivan.petrov"_s);
        // Four times the delay, so that pending clearing has had its turn and must have left the
        // new text alone.
        QTest::qWait(800);
        QCOMPARE(clipboard->text(), u"ivan.petrov"_s);
        Clipboard::setClearAfterSeconds(20);
        clipboard->clear();
    }

    void clearingAlsoDropsTextTheProgramSelected()
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Only systems with a selection clipboard have a second buffer to check.
        if (!clipboard->supportsSelection())
            QSKIP("this platform has no selection to paste from");
        clipboard->setText(u"ivan.petrov"_s, QClipboard::Selection);
        // Ownership of the selection may arrive later, so it is polled before clearing.
        QTRY_VERIFY(clipboard->ownsSelection());
        Clipboard::clear();
        QTRY_VERIFY(clipboard->text(QClipboard::Selection).isEmpty());
    }

    void messageHandlerSeesBoxesInsteadOfScreen()
    {
        QList<MessageBox::Shown> seen;
        MessageBox::setHandler([&](const MessageBox::Shown& box) { seen.append(box); });
        MessageBox::warning(nullptr, u"Грешна парола"_s);
        MessageBox::setHandler({});
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().prompt, u"Грешна парола"_s);
        QCOMPARE(seen.first().title, u"Ravlen"_s);
        QVERIFY(seen.first().icon == MessageBox::Icon::Warning);
    }
};

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
