/*
 * Tests when startup messages go to standard error instead of a message box. That happens only
 * while a StartupMessages object lives, RAVLEN_MESSAGES_TO_STDERR is exactly "1", and end() has
 * not been called; questions are shown in every case. StderrCapture sends file descriptor 2 into a
 * temporary file until take(). showOnScreenOrNot closes whatever modal box appears with a
 * zero-delay timer and reports what it showed. cleanup() unsets the variable after every row so
 * each row starts with it unset.
 */
#include "app/MessageBox.h"
#include "app/StartupMessages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Everything written to standard error while it lives.
class StderrCapture
{
public:
    // Buffered stdio output is flushed before the redirect, so text written before the capture
    // does not land in the file; the original descriptor is kept with dup() so it can be put back.
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { take(); }

    // Only the first call restores stderr, and m_saved set to -1 records that; a later call, such
    // as the one from the destructor, just reads the file again. The flush comes before dup2 so
    // that buffered text still reaches the file.
    QByteArray take()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        // The read starts from the beginning of the file, wherever the captured writes left the
        // position.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    QTemporaryFile m_file;
    // -1 means stderr is not redirected, or was already put back.
    int m_saved = -1;
};

// Shows a warning and says where it went: the prompt of the box on the screen (closed at once), or
// nothing when no box appeared.
QString showOnScreenOrNot(const QString& prompt)
{
    QString onScreen;
    QTimer closer;
    closer.setSingleShot(true);
    // The timer fires inside the modal loop of warning(); the title is put in front of the prompt
    // so callers can compare against the full "Ravlen: ..." form.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            onScreen = box->windowTitle() + u": "_s + prompt;
            box->accept();
        }
    });
    // If warning() writes to stderr and returns without running an event loop, the timer is
    // destroyed before it fires and onScreen stays empty.
    closer.start(0);
    MessageBox::warning(nullptr, prompt);
    return onScreen;
}

} // namespace

class TestStartupMessages : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVLEN_MESSAGES_TO_STDERR"); }

    // Only "1" asks for it; every other value leaves the boxes on the screen.
    void onlyOneSendsStartMessagesToStderr_data()
    {
        QTest::addColumn<QByteArray>("value"); // null: not set
        QTest::addColumn<bool>("toStderr");
        QTest::newRow("not set") << QByteArray() << false;
        QTest::newRow("empty") << ""_ba << false;
        QTest::newRow("0") << "0"_ba << false;
        QTest::newRow("no") << "no"_ba << false;
        QTest::newRow("true") << "true"_ba << false;
        QTest::newRow("2") << "2"_ba << false;
        // A leading space already counts as a different value, so the variable is compared exactly
        // and not trimmed.
        QTest::newRow("space before 1") << " 1"_ba << false;
        QTest::newRow("1") << "1"_ba << true;
    }
    void onlyOneSendsStartMessagesToStderr()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, toStderr);
        // A null value leaves the variable unset, which cleanup() ensured after the previous row.
        if (!value.isNull())
            qputenv("RAVLEN_MESSAGES_TO_STDERR", value);
        const QString prompt = u"Файлът „Ravlen.lock“ не може да бъде създаден."_s;

        StderrCapture capture;
        StartupMessages messages;
        const QString onScreen = showOnScreenOrNot(prompt);
        // stderr is put back before any QCOMPARE, so a failing check prints its message normally
        // instead of into the capture.
        const QByteArray written = capture.take();

        QCOMPARE(messages.toStandardError(), toStderr);
        if (toStderr) {
            QCOMPARE(written, (u"Ravlen: "_s + prompt + u"\n"_s).toUtf8());
            QVERIFY(onScreen.isEmpty());
        } else {
            QCOMPARE(onScreen, u"Ravlen: "_s + prompt);
            // Only the prompt's absence is checked, because Qt or the test framework may write
            // other text to stderr.
            QVERIFY(!written.contains(prompt.toUtf8()));
        }
    }

    // Once the first window is up, a box (a revealed password) goes to the screen, never to stderr.
    void boxesAfterTheStartGoToTheScreen()
    {
        qputenv("RAVLEN_MESSAGES_TO_STDERR", "1");
        StderrCapture capture;
        {
            StartupMessages messages;
            // end() turns stderr output off even though the variable asks for it.
            messages.end();
            QCOMPARE(messages.toStandardError(), false);
            QCOMPARE(showOnScreenOrNot(u"Tajna-1234"_s), u"Ravlen: Tajna-1234"_s);
        }
        // After the StartupMessages object is gone, boxes are shown on the screen as well.
        QCOMPARE(showOnScreenOrNot(u"Tajna-5678"_s), u"Ravlen: Tajna-5678"_s);
        QVERIFY(!capture.take().contains("Tajna"));
    }

    // A question is never answered on the user's behalf: it is written out, and shown all the same.
    void questionsAreAlwaysShown_data()
    {
        QTest::addColumn<bool>("userPutsBack");
        QTest::newRow("the user takes the default") << true;
        QTest::newRow("the user says not now") << false;
    }
    void questionsAreAlwaysShown()
    {
        QFETCH(bool, userPutsBack);
        qputenv("RAVLEN_MESSAGES_TO_STDERR", "1");
        const QString prompt = u"Да бъде ли върнат трезорът на „Иван“?"_s;
        StderrCapture capture;
        StartupMessages messages;
        QString onScreen;
        // The timer answers the question box with its default or its escape button, as the row
        // says.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                onScreen = box->text();
                if (userPutsBack)
                    box->defaultButton()->click();
                else
                    box->escapeButton()->click();
            }
        });
        const bool answer = MessageBox::ask(nullptr, prompt, u"Върни"_s, u"Не сега"_s);
        QCOMPARE(onScreen, prompt);
        QCOMPARE(answer, userPutsBack);
        // Even when it is written to stderr, the question text still goes on the screen.
        QVERIFY(capture.take().contains(prompt.toUtf8()));
    }
};

QTEST_MAIN(TestStartupMessages)
#include "tst_startupmessages.moc"
