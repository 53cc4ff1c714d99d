/*
 * Tests the master-password change window reached from an open vault. Most slots open a sample
 * vault in the TestFolder, reach the dialog through changePassword and work it inside the
 * callback. The checks cover the window's design and twip layout, and one check box unmasking all
 * three boxes. They also cover accepted changes written to the work file at once with the slots
 * untouched, a repeat of the old password that writes nothing, and the next login needing the new
 * password. Further slots test refused input that keeps the window and its text, three ways to
 * cancel, and a write that fails because a folder stands where the work file was.
 */
#include "LoginDriver.h"
#include "MasterPasswordDialogDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "app/MessageDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace MasterPasswordDialogDriver;

namespace {

// Moves the work file's time back, so that any rewrite shows in it.
QDateTime ageWorkFile(const TestFolder& folder)
{
    // Three days back is far enough that any rewrite during the slot shows as a newer time.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QFile file(folder.folder().workFile());
    // A failure only warns and the slot goes on; the time it later compares against is whatever
    // the file now reports.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(old, QFileDevice::FileModificationTime))
        qWarning("cannot age the work file");
    // Returns the time as read back from the file system rather than old, so the later comparison
    // is not thrown off if the file system stores the time less precisely.
    return QFileInfo(folder.folder().workFile()).lastModified();
}

// One warning covers a wrong or empty current password and a repetition that differs or is left
// empty.
const QString WrongPassword = u"Въведи правилно паролата!"_s;

} // namespace

// The master-password change: its design and layout, the change accepted and what the next login asks,
// the passwords it refuses, a cancel and a write that fails.
class TestMasterPassword : public WindowSuite
{
    Q_OBJECT

private slots:
    // The window must open with its fixed title and a fixed 319 by 173 size, with Промени as the
    // default button. The focus must be in the current-password box and the show box unchecked.
    void design()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        changePassword([](MasterPasswordDialog* window) {
            QCOMPARE(window->windowTitle(), u"Смяна на паролата за достъп"_s);
            QCOMPARE(window->size(), QSize(319, 173));
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QVERIFY(changeButton(window)->isDefault());
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(QApplication::focusWidget(), currentPasswordEdit(window));
            QVERIFY(!showPasswordCheck(window)->isChecked());
            // From the first control round to it again.
            const QList<QWidget*> order = tabOrder(window).mid(1) << currentPasswordEdit(window);
            for (QWidget* next : order) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(objectNames({QApplication::focusWidget()}), objectNames({next}));
            }
            window->reject();
        });
    }

    // Twips are divided by 15: the Промени button's QRect(3240, 120, 1455, 375) becomes QRect(216,
    // 8, 97, 25) pixels, to the right of the current-password label.
    void layout_data()
    {
        QTest::addColumn<ControlOf>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        QTest::newRow("current password label")
            << controlOf(currentPasswordLabel) << u"Въведи текуща парола :"_s << QRect(240, 120, 2775, 255);
        QTest::newRow("current password edit")
            << controlOf(currentPasswordEdit) << QString() << QRect(240, 360, 2775, 285);
        QTest::newRow("new password label")
            << controlOf(newPasswordLabel) << u"Нова парола :"_s << QRect(240, 960, 2655, 255);
        QTest::newRow("new password edit") << controlOf(newPasswordEdit) << QString() << QRect(240, 1200, 2775, 285);
        QTest::newRow("repeat password label")
            << controlOf(repeatPasswordLabel) << u"Повтори новата парола :"_s << QRect(240, 1680, 2775, 255);
        QTest::newRow("repeat password edit")
            << controlOf(repeatPasswordEdit) << QString() << QRect(240, 1920, 2775, 285);
        QTest::newRow("show password check")
            << controlOf(showPasswordCheck) << u"Показвай какво пиша"_s << QRect(240, 2280, 2055, 255);
        QTest::newRow("change button") << controlOf(changeButton) << u"Промени"_s << QRect(3240, 120, 1455, 375);
        QTest::newRow("cancel button") << controlOf(cancelButton) << u"Отказ"_s << QRect(3240, 2160, 1455, 375);
    }
    void layout()
    {
        QFETCH(ControlOf, control);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        QRect geometry;
        QString text;
        changePassword([&](MasterPasswordDialog* window) {
            // Labels and buttons give a caption, while edits leave the text null to match their
            // QString() caption. A control that is not found leaves an empty geometry that fails.
            if (const QWidget* widget = control(window)) {
                geometry = widget->geometry();
                if (auto* label = qobject_cast<const QLabel*>(widget))
                    text = label->text();
                else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
                    text = button->text();
            }
            window->reject();
        });
        QCOMPARE(geometry, QRect(twips.left() / 15, twips.top() / 15, twips.width() / 15, twips.height() / 15));
        QCOMPARE(text, caption);
    }

    // Clicking the show box once switches the current, new and repeat boxes to plain text, and
    // clicking it again masks all three.
    void showTypingUnmasksAllThree()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        changePassword([](MasterPasswordDialog* window) {
            const QList<QLineEdit*> boxes {
                currentPasswordEdit(window), newPasswordEdit(window), repeatPasswordEdit(window)};
            for (const QLineEdit* box : boxes)
                QCOMPARE(box->echoMode(), QLineEdit::Password);
            QTest::mouseClick(showPasswordCheck(window), Qt::LeftButton);
            for (const QLineEdit* box : boxes)
                QCOMPARE(box->echoMode(), QLineEdit::Normal);
            QTest::mouseClick(showPasswordCheck(window), Qt::LeftButton);
            for (const QLineEdit* box : boxes)
                QCOMPARE(box->echoMode(), QLineEdit::Password);
            window->reject();
        });
    }

    // A null old opens the vault with an empty master password; a null fresh and again change the
    // password to empty.
    void accepted_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("again");
        QTest::newRow("latin") << u"pw"_s << u"new secret"_s << u"new secret"_s;
        QTest::newRow("cyrillic") << u"pw"_s << u"Новата Парола"_s << u"Новата Парола"_s;
        QTest::newRow("from empty") << QString() << u"pw"_s << u"pw"_s;
        QTest::newRow("to empty") << u"pw"_s << QString() << QString();
        QTest::newRow("with quote and comma") << u"pw"_s << u"a\"b,c"_s << u"a\"b,c"_s;
        // The repetition is compared after composition: и with a combining breve matches the
        // single letter й.
        QTest::newRow("й repeated as и and a breve") << u"pw"_s << u"йод"_s << u"\u0438\u0306од"_s;
    }

    void accepted()
    {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, again);
        TestFolder& folder = *m_folder;
        const Vault vault = sampleVault(old);
        if (!openVault(folder, vault))
            return;
        MessageLog log;
        Vault written;
        // written is read inside the callback, right after the click, so it shows what the work
        // file held before the window finished closing.
        changePassword([&](MasterPasswordDialog* window) {
            type(window, old, fresh, again);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
            written = folder.workVault();
        });
        // The joined prompts become the failure message, so an unexpected warning shows its text.
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(VaultWindow::instance().matchesMasterPassword(fresh));
        // Only the master password may differ from the vault that was opened.
        Vault expected = vault;
        expected.masterPassword = fresh;
        // In the work file already while the change window was closing, the slots untouched.
        QCOMPARE(written, expected);
        QCOMPARE(folder.workVault(), expected);
    }

    // A password changed only on screen must not reach the work file when the master password is
    // rewritten, and the screen must keep showing it.
    void unsavedSlotEditStaysOutOfTheWorkFile()
    {
        TestFolder& folder = *m_folder;
        const Vault vault = sampleVault(u"pw"_s);
        if (!openVault(folder, vault))
            return;
        VaultWindow::instance().replaceSelectedEntry(
            {VaultWindowDriver::locationList()->currentText(), VaultWindowDriver::userName(), u"shown, not saved"_s});
        changePassword([](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            // Return in the repeat box confirms, just like the Промени button.
            QTest::keyClick(repeatPasswordEdit(window), Qt::Key_Return);
        });
        Vault expected = vault;
        expected.masterPassword = u"new"_s;
        QCOMPARE(folder.workVault(), expected);
        QCOMPARE(VaultWindowDriver::password(), u"shown, not saved"_s);
    }

    // Repeating the current password as the new one must not rewrite the work file. Neither its
    // bytes nor its aged modification time may change, so even a rewrite of identical bytes would
    // show.
    void sameAsOldWritesNothing()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        const QByteArray before = folder.workFileBytes();
        const QDateTime time = ageWorkFile(folder);
        MessageLog log;
        changePassword([](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"pw"_s, u"pw"_s);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
        });
        QVERIFY(log.isEmpty());
        QCOMPARE(folder.workFileBytes(), before);
        QCOMPARE(QFileInfo(folder.folder().workFile()).lastModified(), time);
    }

    void nextLoginAsksForTheNewPassword_data()
    {
        QTest::addColumn<QString>("fresh");
        QTest::newRow("a new password") << u"Нова"_s;
        QTest::newRow("empty") << QString();
    }
    // Logs in as a real user, changes the password and closes the vault. It then checks the stored
    // file before trying the old and the new password at the login.
    void nextLoginAsksForTheNewPassword()
    {
        QFETCH(QString, fresh);
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        MessageLog log;
        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());
        changePassword([fresh](MasterPasswordDialog* window) {
            type(window, u"pw"_s, fresh, fresh);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
        });
        QTest::mouseClick(VaultWindowDriver::closeButton(), Qt::LeftButton);
        // Closing may finish after the click returns, so the slot waits up to 10 seconds until no
        // VaultClosing is current before reading the user's vault file.
        QTRY_VERIFY_WITH_TIMEOUT(!VaultClosing::current(), 10000);
        QCOMPARE(folder.decodeVaultFile(u"Иван"_s).masterPassword, fresh);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));

        // The old password must now be refused with the wrong-password prompt, leaving the vault
        // unloaded.
        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(!VaultWindow::isLoaded());
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        // For the empty row this logs in with a null password.
        LoginDriver::logIn(u"Иван"_s, fresh);
        QVERIFY(VaultWindow::isLoaded());
    }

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
        // The position in the warning is 1-based: 日 is the first character of 日本, hence number 1.
        QTest::newRow("cannot be stored")
            << u"pw"_s << u"日本"_s << u"日本"_s
            << u"Новата парола съдържа знак, който Ravlen не може да запише (знак номер 1). Паролата за достъп не "
               u"е променена. Отметнете „Показвай какво пиша“, за да го видите, и го заменете с буква на кирилица "
               u"или латиница, цифра или обичаен знак."_s;
    }

    // After a refused click the window must still be shown and keep all three texts, and it is
    // then cancelled. Afterwards the slot checks for one warning, the old password and an
    // unchanged work file.
    void refused()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, again);
        QFETCH(QString, warning);
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        const QByteArray before = folder.workFileBytes();
        MessageLog log;
        changePassword([&](MasterPasswordDialog* window) {
            type(window, current, fresh, again);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
            QVERIFY(isShown<MasterPasswordDialog>());
            QVERIFY(window->isVisible());
            QCOMPARE(currentPasswordEdit(window)->text(), current);
            QCOMPARE(newPasswordEdit(window)->text(), fresh);
            QCOMPARE(repeatPasswordEdit(window)->text(), again);
            QTest::mouseClick(cancelButton(window), Qt::LeftButton);
        });
        // Exactly one message, so a refusal raises a single warning and nothing more.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, warning);
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));
        QCOMPARE(folder.workFileBytes(), before);
    }

    void cancelChangesNothing_data()
    {
        // 0 presses Отказ, 1 closes the window, and 2 presses Escape in the repeat box.
        QTest::addColumn<int>("way");
        QTest::newRow("Отказ") << 0;
        QTest::newRow("close box") << 1;
        QTest::newRow("Esc") << 2;
    }

    void cancelChangesNothing()
    {
        QFETCH(int, way);
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        const QByteArray before = folder.workFileBytes();
        MessageLog log;
        // All three boxes hold a valid change, so only the way out decides that nothing is
        // written.
        changePassword([way](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            if (way == 0)
                QTest::mouseClick(cancelButton(window), Qt::LeftButton);
            else if (way == 1)
                window->close();
            else
                QTest::keyClick(repeatPasswordEdit(window), Qt::Key_Escape);
        });
        QVERIFY(log.isEmpty());
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));
        QCOMPARE(folder.workFileBytes(), before);
    }

    // A failed write reports once and keeps the old password in memory. After the folder is
    // removed and the file restored, a second click on the same window succeeds without a further
    // message.
    void failedWriteKeepsTheOldPassword()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        // A folder where the work file was: every rewrite fails, whoever runs the test.
        const QString work = folder.folder().workFile();
        QVERIFY(QFile::rename(work, work + u".kept"_s));
        QVERIFY(QDir().mkdir(work));
        MessageLog log;
        changePassword([&](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
            // The data window said why; the change window stays for another try.
            QCOMPARE(log.shown().size(), 1);
            QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
            QVERIFY(isShown<MasterPasswordDialog>());
            QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));

            // Once the file can be written again, the same change goes through.
            QVERIFY(QDir().rmdir(work));
            QVERIFY(QFile::rename(work + u".kept"_s, work));
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
        });
        // Still one message, because the retry that succeeded added none.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"new"_s));
        // The new password is in the work file, not only in memory.
        QCOMPARE(folder.workVault().masterPassword, u"new"_s);
    }

    // The user is in the change window: the warning comes over it, and it stays open for another try.
    void aFailedWriteIsReportedOverTheChangeWindow()
    {
        TestFolder& folder = *m_folder;
        if (!openVault(folder, sampleVault(u"pw"_s)))
            return;
        const QString work = folder.folder().workFile();
        QVERIFY(QFile::rename(work, work + u".kept"_s));
        QVERIFY(QDir().mkdir(work));
        QWidget* boxOver = nullptr;
        QString prompt;
        bool changeWindowShown = false;
        changePassword([&](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            // Registered before the click because the message box opens during it. The handler
            // records which window the box sits over and whether the change window is still
            // visible, then accepts the box so the click can return.
            whenModal<MessageDialog>([&](MessageDialog* box) {
                // Takes the parent's top-level window, so a box parented to any child of the
                // change window still counts as over it.
                boxOver = box->parentWidget() ? box->parentWidget()->window() : nullptr;
                prompt = box->prompt();
                changeWindowShown = window->isVisible();
                box->accept();
            });
            QTest::mouseClick(changeButton(window), Qt::LeftButton);

            QCOMPARE(boxOver, window);
            QVERIFY(changeWindowShown);
            QVERIFY2(prompt.startsWith(u"Паролата за достъп не е сменена."_s), qPrintable(prompt));
            QCOMPARE(shownWindow<MasterPasswordDialog>(), window);
            QVERIFY(window->isVisible());
            // Once the box is gone the change window is the modal one again, ready for another try
            // with its text intact.
            QCOMPARE(QApplication::activeModalWidget(), window);
            QCOMPARE(newPasswordEdit(window)->text(), u"new"_s);
        });
        // After the callback the master password is still the old one.
        QVERIFY(VaultWindow::instance().matchesMasterPassword(u"pw"_s));
    }
};

// QTEST_MAIN supplies main and runs the private slots; the .moc include is needed for the Q_OBJECT
// class defined in this file.
QTEST_MAIN(TestMasterPassword)
#include "tst_masterpassword.moc"
