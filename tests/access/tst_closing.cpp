/*
 * Checks closing the data window from start to end, using the suite's shared folder m_folder and
 * the closing ways from ClosingWays. A close that succeeds writes the vault file from the work
 * file as last saved and hides the data window. It leaves a waiting VaultClosing, which later
 * turns the work file into marker 1 and lets the program end without showing the login window. A
 * close that cannot put the vault back shows one warning or question and, unless the user closes
 * anyway, keeps the window open with both files as they were. breakTheClose sets up each kind of
 * failing close after login.
 */
#include "ClosingWays.h"
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LoginDriver;
using namespace ClosingWays;

namespace {

// Counts every time a login window is shown, to prove the closing sequence never shows one.
class LoginShowCounter : public QObject
{
public:
    // The filter sits on the application, so it sees the Show event of any login window, including
    // one created after this counter.
    LoginShowCounter() { qApp->installEventFilter(this); }
    // Removed here so the application never calls a filter that has already been destroyed.
    ~LoginShowCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counts only Show events, so a login window that is created but never shown does not
        // count.
        if (event->type() == QEvent::Show && qobject_cast<LoginWindow*>(watched))
            ++count;
        // Returning false lets every event go on to its widget, so counting never changes what the
        // windows do.
        return false;
    }
};

// Makes the next close of User's vault fail the way the fault names.
bool breakTheClose(const QString& fault, TestFolder& folder)
{
    // All three paths are read before anything changes, because the "no folder" case removes the
    // folder that the vault path lies in.
    const QString vaultPath = folder.folder().vaultFile(User);
    const QString userFolder = folder.folder().userFolder(User);
    const QString workPath = folder.folder().workFile();
    // Unknown fault names fall through to the work-file cases below.
    if (fault == u"no folder"_s)
        return QDir(userFolder).removeRecursively();
    // The vault path becomes a directory, so the close still finds something at that path but
    // cannot write a file there.
    if (fault == u"folder"_s)
        return QFile::remove(vaultPath) && QDir().mkdir(vaultPath);
    if (fault == u"no work file"_s)
        return QFile::remove(workPath);
    // Every case from here on truncates the work file as it opens, so the bytes are read into
    // whole first.
    QFile work(workPath);
    const QByteArray whole = folder.workFileBytes();
    if (!work.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Leaves only marker 0 in the work file, at least one byte of it.
    if (fault == u"marker"_s)
        return work.write(TestFolder::marker(u"0"_s)) > 0;
    // Half of the saved work file, rounded down; for example 101 bytes become 50.
    if (fault == u"cut short"_s)
        return work.write(whole.left(whole.size() / 2)) > 0;
    // The truncate in open already made the work file empty, so this case only reports success.
    return fault == u"empty work file"_s;
}

// How the user answers the real close question: which key, and how long after the question appeared.
enum class Answer { Enter, Escape, CloseAnyway };

} // namespace

// Registers Answer with the meta-type system, so that addColumn<Answer> and QFETCH can carry it in
// the data rows.
Q_DECLARE_METATYPE(Answer)

// The closing sequence: every way of closing the data window puts the vault back and wipes the work file;
// a close that cannot put the vault back keeps the vault open or the work file for the next start.
class TestClosing : public WindowSuite
{
    Q_OBJECT

private slots:
    void closingPutsTheWorkFileBackAndWipesIt_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("Затвори button") << Way::Button;
        QTest::newRow("Затвори menu item") << Way::Menu;
        QTest::newRow("close box") << Way::CloseBox;
    }

    // Each of the three data rows closes the same saved session in a different way, and all rows
    // must end in the same state.
    void closingPutsTheWorkFileBackAndWipesIt()
    {
        QFETCH(Way, way);
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());

        // What the vault file gets is the work file as last saved, whatever the window shows since.
        Vault saved = sampleVault(u"pw"_s);
        // The entry holds Cyrillic text and a quoted password, so the check covers how the work
        // file serializes and the vault encodes such text.
        saved.slotList[19] = {u"я.example"_s, u"потребител"_s, u"парола \"я\", с кавички"_s};
        // pick(20) goes with slotList[19], just as pick(2) goes with slotList[1] in a later test.
        VaultWindowDriver::pick(20);
        VaultWindow::instance().replaceSelectedEntry(saved.slotList[19]);
        QTest::mouseClick(VaultWindowDriver::saveButton(), Qt::LeftButton);
        // This change is shown in the window but never saved, so it must not reach the vault file.
        VaultWindow::instance().replaceSelectedEntry({u"unsaved"_s, u"unsaved"_s, u"unsaved"_s});
        // The work file equals the serialized saved vault, without the unsaved change.
        const QByteArray workText = folder.workFileBytes();
        QCOMPARE(workText, saved.serialize());
        // The spy starts before the close, so the count of 1 below proves that the closing ends
        // the program exactly once.
        QSignalSpy ended(&WindowRegistry::instance(), &WindowRegistry::lastWindowUnloaded);
        LoginShowCounter shows;

        closeDataWindow(way);

        QVERIFY(!VaultWindow::isLoaded());
        // The close returns at once. The data window is gone, and a VaultClosing waits to finish
        // the job.
        QVERIFY(VaultClosing::current() && VaultClosing::current()->isWaiting());
        QVERIFY(!LoginWindow::isLoaded());
        QCOMPARE(WindowRegistry::instance().count(), 1); // the closing keeps the program alive
        QCOMPARE(folder.workFileBytes(), workText); // wiped only when the timer fires
        // The vault file is the work file encoded with the default offset, so decoding it gives
        // back the saved vault.
        QCOMPARE(readFile(folder.folder().vaultFile(User)),
                 VaultCodec::encodeFileContent(workText, Settings::DefaultOffset));
        QCOMPARE(folder.decodeVaultFile(User), saved);

        // Waits up to 10 s for the closing's timer to fire and the closing to go away.
        QTRY_VERIFY_WITH_TIMEOUT(!VaultClosing::current(), 10000);
        // Wiping leaves marker 1 in the work file, not an empty or missing file.
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QCOMPARE(WindowRegistry::instance().count(), 0);
        QCOMPARE(ended.count(), 1);
        // No login window was shown, either during the close or after the timer.
        QCOMPARE(shows.count, 0);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
    }

    // A login and a close with nothing changed leave the vault file as it was, byte for byte, however
    // often, whatever the master password and however the window is closed.
    void unchangedVaultStaysTheSameOverSessions_data()
    {
        // Four master passwords times three ways make 12 rows, named like "plain, menu".
        QTest::addColumn<QString>("master");
        QTest::addColumn<Way>("way");
        // The masters include an empty one, Cyrillic text and a quote, to catch any change that
        // depends on how the password is encoded.
        const QList<std::pair<const char*, QString>> masters {
            {"empty", QString()}, {"plain", u"Tajna123"_s}, {"with я", u"моя"_s}, {"with a quote", u"a\"b"_s}};
        const QList<std::pair<const char*, Way>> ways {
            {"button", Way::Button}, {"menu", Way::Menu}, {"close box", Way::CloseBox}};
        for (const auto& [masterName, master] : masters) {
            for (const auto& [wayName, way] : ways)
                QTest::addRow("%s, %s", masterName, wayName) << master << way;
        }
    }
    void unchangedVaultStaysTheSameOverSessions()
    {
        QFETCH(QString, master);
        QFETCH(Way, way);
        TestFolder& folder = *m_folder;
        // The vault has only its master password set, so every slot stays empty.
        Vault vault;
        vault.masterPassword = master;
        folder.addUser(User, vault);
        const QByteArray before = readFile(folder.folder().vaultFile(User));
        MessageLog log;
        // Three logins in a row show that each close puts back exactly the bytes it read, not just
        // once.
        for (int session = 1; session <= 3; ++session) {
            // The template's empty first slot opens the entry editor at every login.
            whenModal<EntryEditor>([](EntryEditor* editor) {
                QTest::mouseClick(EntryEditorDriver::cancelButton(editor), Qt::LeftButton);
            });
            // The EntryEditor handler above is set before logIn, because the editor appears inside
            // the login.
            logIn(User, master);
            QVERIFY(VaultWindow::isLoaded());
            closeDataWindow(way);
            QVERIFY(!VaultWindow::isLoaded());
            QVERIFY(VaultClosing::current());
            // Finishes the closing at once instead of waiting for its timer, so each session ends
            // before the next login.
            VaultClosing::current()->finishNow();
            // Compared with the bytes from before the first login, so a change in any session
            // shows up.
            QCOMPARE(readFile(folder.folder().vaultFile(User)), before);
            QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
            // Runs pending deleteLater calls, so the windows from this session are gone before the
            // next login.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
    }

    void everyWayOfClosingPutsTheVaultBack_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("button") << u"button"_s;
        QTest::newRow("menu") << u"menu"_s;
        QTest::newRow("close box") << u"close"_s;
    }

    void everyWayOfClosingPutsTheVaultBack()
    {
        QFETCH(QString, way);
        // The vault file starts as the "old" vault, so after the close it can only equal "pw" if
        // the close wrote it.
        m_folder->addUser(VaultUser, sampleVault(u"old"_s));
        // open comes from WindowSuite; when it returns false the test stops here.
        if (!open(sampleVault(u"pw"_s)))
            return;
        // Puts a password on the clipboard, so the close can be checked to empty it.
        VaultWindowDriver::press(VaultWindowDriver::copyPasswordButton());
        // Shown but never saved: the vault is made from the work file.
        VaultWindow::instance().replaceSelectedEntry(
            {VaultWindowDriver::locationList()->currentText(), u"не е записано"_s, VaultWindowDriver::password()});

        // "close" shuts the window directly, like its close box; "menu" uses the Затвори action;
        // any other value presses the button.
        if (way == u"close"_s)
            VaultWindow::instance().close();
        else if (way == u"menu"_s)
            VaultWindowDriver::choose(VaultWindowDriver::closeAction());
        else
            VaultWindowDriver::press(VaultWindowDriver::closeButton());

        QVERIFY(!VaultWindow::isLoaded());
        // Closing the data window empties the clipboard that the copy button filled.
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        // The vault file holds the work file's "pw" vault, not the unsaved entry and not the "old"
        // vault.
        QCOMPARE(m_folder->decodeVaultFile(VaultUser), sampleVault(u"pw"_s));
        QVERIFY(VaultClosing::current());
        QVERIFY(!LoginWindow::isLoaded());
        // The work file becomes marker 1 within 5 s, and only after that is the closing gone.
        QTRY_COMPARE_WITH_TIMEOUT(m_folder->workFileBytes(), TestFolder::marker(u"1"_s), 5000);
        QVERIFY(!VaultClosing::current());
    }

    void failedCloseKeepsTheVaultOpen_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("vault folder removed") << u"no folder"_s;
        QTest::newRow("vault path is a folder") << u"folder"_s;
        QTest::newRow("work file missing") << u"no work file"_s;
        QTest::newRow("work file empty") << u"empty work file"_s;
        QTest::newRow("work file holds a marker") << u"marker"_s;
        QTest::newRow("work file cut short") << u"cut short"_s;
    }

    void failedCloseKeepsTheVaultOpen()
    {
        QFETCH(QString, fault);
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());

        const QString vaultPath = folder.folder().vaultFile(User);
        const QString workPath = folder.folder().workFile();
        // The damage is done after login, so the session opened normally and only the close meets
        // it.
        QVERIFY(breakTheClose(fault, folder));
        // The state is recorded after the damage, so the checks below prove the close changed
        // nothing further, whether the path is missing, a directory or a file.
        const QFileInfo vaultBefore(vaultPath);
        const QByteArray vaultBytes = readFile(vaultPath);
        const bool workExisted = QFile::exists(workPath);
        const QByteArray workBytes = folder.workFileBytes();

        closeDataWindow(Way::Button);
        // Runs pending deleteLater calls, so a data window scheduled for deletion would already be
        // gone when it is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Exactly one message, a warning titled Ravlen, whatever the fault was.
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(VaultWindow::instance().isVisible());
        QVERIFY(!VaultClosing::current()); // no timer is left to wipe the work file
        const QFileInfo vaultAfter(vaultPath);
        // Existence and being a directory are both compared, because readFile alone cannot tell a
        // missing vault path from a directory.
        QCOMPARE(vaultAfter.exists(), vaultBefore.exists());
        QCOMPARE(vaultAfter.isDir(), vaultBefore.isDir());
        QCOMPARE(readFile(vaultPath), vaultBytes);
        QCOMPARE(QFile::exists(workPath), workExisted);
        QCOMPARE(folder.workFileBytes(), workBytes);
    }

    // The real question, answered by the keyboard long after the closing timer's 1.8 s would have run out:
    // the safe answers (Enter, Escape) keep the window open with the focus where the user left it and
    // leave both files byte for byte; "Затвори въпреки това" closes the way that loses nothing.
    void lateAnswerToTheCloseQuestion_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<Answer>("answer");
        // delayMs of 2500 is longer than the closing timer's 1.8 s; 0 answers as soon as the
        // question is shown.
        QTest::addColumn<int>("delayMs");
        QTest::newRow("vault folder removed, Enter after 2.5 s") << u"no folder"_s << Answer::Enter << 2500;
        QTest::newRow("vault folder removed, Escape at once") << u"no folder"_s << Answer::Escape << 0;
        QTest::newRow("vault folder removed, Escape after 2.5 s") << u"no folder"_s << Answer::Escape << 2500;
        QTest::newRow("work file missing, Enter after 2.5 s") << u"no work file"_s << Answer::Enter << 2500;
        QTest::newRow("work file cut short, Escape after 2.5 s") << u"cut short"_s << Answer::Escape << 2500;
        QTest::newRow("vault folder removed, close anyway after 2.5 s")
            << u"no folder"_s << Answer::CloseAnyway << 2500;
    }

    void lateAnswerToTheCloseQuestion()
    {
        QFETCH(QString, fault);
        QFETCH(Answer, answer);
        QFETCH(int, delayMs);
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());
        VaultWindow& window = VaultWindow::instance();
        // The window must be active before setFocus, or the focus check below would not hold.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(breakTheClose(fault, folder));
        const QString vaultPath = folder.folder().vaultFile(User);
        const QByteArray vaultBytes = readFile(vaultPath);
        const bool workExisted = QFile::exists(folder.folder().workFile());
        const QByteArray workBytes = folder.workFileBytes();
        // The user has walked to the close button with the keyboard and presses it.
        QWidget* focused = VaultWindowDriver::closeButton();
        focused->setFocus();
        QCOMPARE(QApplication::focusWidget(), focused);

        QStringList buttons;
        QString defaultButton;
        QString title;
        // The handler reads the question's title, button texts and default button while the box is
        // still open, and answers it later.
        whenModal<QMessageBox>([&, answer, delayMs](QMessageBox* box) {
            title = box->windowTitle();
            for (QAbstractButton* button : box->buttons())
                buttons.append(button->text());
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // The box is the timer's context object, so the answer is dropped if the box is
            // already gone.
            QTimer::singleShot(delayMs, box, [box, answer] {
                switch (answer) {
                case Answer::Enter:
                    QTest::keyClick(box, Qt::Key_Return);
                    break;
                case Answer::Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
                case Answer::CloseAnyway:
                    // Clicks the button by its text, not by its place in the list.
                    for (QAbstractButton* button : box->buttons()) {
                        if (button->text() == u"Затвори въпреки това"_s)
                            button->click();
                    }
                    break;
                }
            });
        });
        // Space presses the focused push button, the same way the user reaches Затвори with the
        // keyboard.
        QTest::keyClick(focused, Qt::Key_Space);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QCOMPARE(title, u"Ravlen"_s);
        // The order checked is the one that box->buttons() returns.
        QCOMPARE(buttons, (QStringList {u"Не затваряй"_s, u"Затвори въпреки това"_s}));
        // Enter presses this default, which is why the Enter rows keep the window open.
        QCOMPARE(defaultButton, u"Не затваряй"_s);
        QVERIFY(!VaultClosing::current());
        // Checked for every answer, including closing anyway: the question itself writes to
        // neither file.
        QCOMPARE(readFile(vaultPath), vaultBytes);
        QCOMPARE(QFile::exists(folder.folder().workFile()), workExisted);
        QCOMPARE(folder.workFileBytes(), workBytes);
        if (answer == Answer::CloseAnyway) {
            // The vault file cannot be written: the work file waits, with its record, for the next start.
            QVERIFY(!VaultWindow::isLoaded());
            // The record of who owns the work file stays, so the next start can find the work
            // file.
            QVERIFY(QFile::exists(folder.folder().workFileOwner()));
            // Waits longer than the closing timer, to show that no wipe runs after closing anyway.
            QTest::qWait(2500);
            QCOMPARE(folder.workFileBytes(), workBytes);
            return;
        }
        QVERIFY(VaultWindow::isLoaded());
        QVERIFY(window.isVisible());
        // Focus inside the window is still on the close button, even before the window is active
        // again.
        QCOMPARE(window.focusWidget(), focused);
        // As the window manager does when a dialog closes: the window under it becomes active again.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), focused);
        // Long after the question: nothing ran out behind it.
        QTest::qWait(2000);
        // Two more seconds after the answer, the window is still open and both files are
        // unchanged.
        QVERIFY(VaultWindow::isLoaded());
        QCOMPARE(readFile(vaultPath), vaultBytes);
        QCOMPARE(folder.workFileBytes(), workBytes);
    }

    // A work file changed behind the program's back is neither saved over nor scrambled into the vault;
    // closing puts back what the window last saved and leaves the work file to whoever changed it.
    void changedWorkFileIsLeftAloneAndTheSavedVaultGoesBack()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        VaultWindowDriver::pick(2);
        VaultWindow::instance().replaceSelectedEntry({u"нов.example"_s, u"аз"_s, u"тайна"_s});
        QTest::mouseClick(VaultWindowDriver::saveButton(), Qt::LeftButton);
        Vault saved = sampleVault(u"pw"_s);
        saved.slotList[1] = {u"нов.example"_s, u"аз"_s, u"тайна"_s};
        // A different vault's serialization, written as a whole with SafeFile, stands for a change
        // made from outside the program.
        const QByteArray stranger = sampleVault(u"someone else"_s).serialize();
        QVERIFY(SafeFile::write(folder.folder().workFile(), stranger, nullptr));

        closeDataWindow(Way::Button);
        // The first close stops with one message that names the work file, and puts nothing back.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(log.last().prompt.contains(u"Data1.dat"_s));
        QVERIFY(VaultWindow::isLoaded());
        // The vault file is still the one from login: neither the saved change nor the outside
        // content reached it.
        QCOMPARE(folder.decodeVaultFile(User), sampleVault(u"pw"_s));

        // Saving while the work file has changed from outside also shows a message and leaves the
        // outside bytes in place.
        QTest::mouseClick(VaultWindowDriver::saveButton(), Qt::LeftButton);
        QCOMPARE(log.shown().size(), 2);
        QCOMPARE(folder.workFileBytes(), stranger);

        // The next question is answered with false; after that the close goes through.
        MessageBox::setNextAnswer(false);
        closeDataWindow(Way::Button);
        QVERIFY(!VaultWindow::isLoaded());
        // The vault file gets what the window last saved, including the slot 2 change.
        QCOMPARE(folder.decodeVaultFile(User), saved);
        QCOMPARE(folder.workFileBytes(), stranger);
        // The owner record is gone, while the outside content stays in the work file.
        QVERIFY(!QFile::exists(folder.folder().workFileOwner()));
        // No closing is left waiting, so no timer can later wipe the outside content.
        QVERIFY(!VaultClosing::current());
        QCOMPARE(folder.workFileBytes(), stranger);
    }

    void unwritableVaultClosesKeepingTheWorkFileForTheNextStart()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        const QByteArray work = folder.workFileBytes();
        // Removing the user's folder makes writing the vault file fail on close.
        QVERIFY(QDir(folder.folder().userFolder(User)).removeRecursively());

        // Answers the close question with false, after which the data window closes.
        MessageBox::setNextAnswer(false);
        closeDataWindow(Way::Button);
        QCOMPARE(log.shown().size(), 1);
        // The message mentions the next start, where the kept work file will be found.
        QVERIFY(log.last().prompt.contains(u"следващото стартиране"_s));
        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY(!VaultClosing::current());
        // The work file keeps the bytes it had at login, and its owner record stays too.
        QCOMPARE(folder.workFileBytes(), work);
        QVERIFY(QFile::exists(folder.folder().workFileOwner()));
    }

    void closeSucceedsOnceTheVaultFolderIsBack()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        const QString userFolder = folder.folder().userFolder(User);
        // With the folder gone, the first close fails and shows one message.
        QVERIFY(QDir(userFolder).removeRecursively());
        closeDataWindow(Way::Button);
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(VaultWindow::isLoaded());

        // Only the empty folder is made again; the close writes a new vault file into it.
        QVERIFY(QDir().mkdir(userFolder));
        closeDataWindow(Way::Button);
        // The second close shows no new message; the count stays at 1.
        QCOMPARE(log.shown().size(), 1);
        QVERIFY(!VaultWindow::isLoaded());
        QCOMPARE(folder.decodeVaultFile(User), sampleVault(u"pw"_s));
        // The good close then goes the normal way: the closing's timer leaves marker 1 in the work
        // file.
        QTRY_VERIFY_WITH_TIMEOUT(!VaultClosing::current(), 10000);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
    }
};

// QTEST_MAIN builds the application that runs the suite, so the windows and event filters above
// have a qApp.
QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
