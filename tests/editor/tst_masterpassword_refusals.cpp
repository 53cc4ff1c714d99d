/*
 * Drives the master-password change window through inputs that must be refused or abandoned, and
 * checks that each one leaves the vault as it was. Each test opens a sample vault with master
 * password "pw" in a fresh TestFolder and takes a snapshot of the work file's bytes. It then runs
 * changePassword with a callback that types into the window and then clicks, closes or presses
 * Escape. Afterwards it inspects the MessageLog of boxes shown, the password the open VaultWindow
 * accepts, and the work file. Two tests put a directory where the work file was, so that writing
 * fails.
 */
#include "MasterPasswordDialogDriver.h"

#include "app/Appearance.h"
#include "app/MessageDialog.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace MasterPasswordDialogDriver;

namespace {

// Expected prompt for every row of refused_data except the unstorable one, kept in one place so
// that the four rows compare against the same text.
const QString WrongPassword = u"Въведи правилно паролата!"_s;

} // namespace

class TestMasterPasswordRefusals : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this once, before the first test function runs.
    void initTestCase() { Appearance::apply(); }
    // QTest calls this after every test function and after every data row, so a window left open
    // by a failing check cannot carry over into the next row.
    void cleanup() { discardWindows(); }

    // Every row opens a vault whose master password is "pw". The first four rows differ from a
    // valid change in one field only: the case "pW", an empty current password, "New" against
    // "new", or an empty repetition.
    void refused_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("warning");
        QTest::newRow("wrong current") << u"pW"_s << u"new"_s << u"new"_s << WrongPassword;
        QTest::newRow("empty current") << QString() << u"new"_s << u"new"_s << WrongPassword;
        QTest::newRow("mismatched repetition") << u"pw"_s << u"new"_s << u"New"_s << WrongPassword;
        QTest::newRow("repetition missing") << u"pw"_s << u"new"_s << QString() << WrongPassword;
        // The current password and the repetition are right here, so only the characters of the
        // new password can cause the refusal, and the row expects a prompt of its own rather than
        // WrongPassword.
        QTest::newRow("cannot be stored")
            << u"pw"_s << u"日本"_s << u"日本"_s
            << u"Новата парола съдържа знак, който Ravlen не може да запише (знак номер 1). Паролата за достъп не "
               u"е променена. Отметнете „Показвай какво пиша“, за да го видите, и го заменете с буква на кирилица "
               u"или латиница, цифра или обичаен знак."_s;
    }

    // A refusal must keep the window open with all three boxes as typed, so the user can correct
    // them. Only the cancel click at the end closes it and lets changePassword return.
    void refused()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, again);
        QFETCH(QString, warning);
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        // Byte snapshot taken before the window opens; comparing against it at the end proves that
        // nothing was rewritten.
        const QByteArray before = folder.workFileBytes();
        MessageLog log;
        changePassword([&](MasterPasswordDialog* window) {
            type(window, current, fresh, again);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
            // Checked inside the callback, while the window should still be up: the click must not
            // have closed it.
            QVERIFY(isShown<MasterPasswordDialog>());
            QVERIFY(window->isVisible());
            QCOMPARE(currentPasswordEdit(window)->text(), current);
            QCOMPARE(newPasswordEdit(window)->text(), fresh);
            QCOMPARE(repeatPasswordEdit(window)->text(), again);
            QTest::mouseClick(cancelButton(window), Qt::LeftButton);
        });
        // Exactly one box, the warning; the cancel click that follows adds none.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, warning);
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // The open vault still accepts the old password, so a refusal changes neither memory nor
        // the file.
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));
        QCOMPARE(folder.workFileBytes(), before);
    }

    // way picks how the window is left: 0 is the cancel button, 1 is close(), 2 is Escape in the
    // repetition box.
    void cancelChangesNothing_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Отказ") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Esc") << 2;
    }

    void cancelChangesNothing()
    {
        QFETCH(int, way);
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        const QByteArray before = folder.workFileBytes();
        MessageLog log;
        // A valid change is typed every time, so the test proves that leaving the window discards
        // even an acceptable change.
        changePassword([way](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            if (way == 0)
                QTest::mouseClick(cancelButton(window), Qt::LeftButton);
            else if (way == 1)
                window->close();
            else
                QTest::keyClick(repeatPasswordEdit(window), Qt::Key_Escape);
        });
        // No box at all: leaving the window is silent.
        QVERIFY(log.isEmpty());
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));
        QCOMPARE(folder.workFileBytes(), before);
    }

    void failedWriteKeepsTheOldPassword()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        // A folder where the work file was: every rewrite fails, whoever runs the test.
        const QString work = folder.folder().workFile();
        // The rename keeps the real contents under a side name, so they can be put back inside the
        // callback for the retry.
        QVERIFY(QFile::rename(work, work + u".kept"_s));
        QVERIFY(QDir().mkdir(work));
        MessageLog log;
        changePassword([&](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            // This first click meets the directory and must fail.
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
            // The data window said why; the change window stays for another try.
            QCOMPARE(log.shown().size(), 1);
            QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
            QVERIFY(isShown<MasterPasswordDialog>());
            QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));

            // Once the file can be written again, the same change goes through.
            QVERIFY(QDir().rmdir(work));
            QVERIFY(QFile::rename(work + u".kept"_s, work));
            // Second click, with the same text still in the boxes; it now succeeds and closes the
            // window, which lets changePassword return.
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
        });
        // Still one box: the successful retry shows none.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"new"_s));
        // The rewritten file holds the new password too, not only the vault in memory.
        QCOMPARE(folder.workVault().masterPassword, u"new"_s);
    }

    // The user is in the change window: the warning comes over it, and it stays open for another try.
    void aFailedWriteIsReportedOverTheChangeWindow()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        const QString work = folder.folder().workFile();
        QVERIFY(QFile::rename(work, work + u".kept"_s));
        QVERIFY(QDir().mkdir(work));
        // These are filled by the whenModal handler while the box is up, before the click returns,
        // and checked after it.
        QWidget* boxOver = nullptr;
        QString prompt;
        bool changeWindowShown = false;
        changePassword([&](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            whenModal<MessageDialog>([&](MessageDialog* box) {
                // Takes the top-level window of the box's parent, so a box parented to a child
                // widget of the change window still compares equal to it. A box without a parent
                // leaves null, and the check fails.
                boxOver = box->parentWidget() ? box->parentWidget()->window() : nullptr;
                prompt = box->prompt();
                changeWindowShown = window->isVisible();
                // Accepting closes the box, so the click handler can return.
                box->accept();
            });
            QTest::mouseClick(changeButton(window), Qt::LeftButton);

            QCOMPARE(boxOver, window);
            QVERIFY(changeWindowShown);
            QVERIFY2(prompt.startsWith(u"Паролата за достъп не е сменена."_s), qPrintable(prompt));
            QCOMPARE(shownWindow<MasterPasswordDialog>(), window);
            QVERIFY(window->isVisible());
            // Once the box is gone, the change window is again the modal widget.
            QCOMPARE(QApplication::activeModalWidget(), window);
            // The typed text survives, ready for another try.
            QCOMPARE(newPasswordEdit(window)->text(), u"new"_s);
        });
        // After the failed write the old password is still in force.
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));
    }
};

// QTEST_MAIN supplies main() and creates the application object that these window tests need.
QTEST_MAIN(TestMasterPasswordRefusals)
#include "tst_masterpassword_refusals.moc"
