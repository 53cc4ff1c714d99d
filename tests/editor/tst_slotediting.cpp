/*
 * Tests editing the data window's slots through the entry editor and saving them to the work file.
 * Tests open a vault through the suite's open, pick slots with pick, and drive the modal
 * EntryEditor through whenModal handlers registered before the action that opens it. An edit
 * accepted in the editor changes only what the data window shows, until the save button or the
 * save menu writes the work file. The tests compare the file's bytes or decoded vault with
 * sampleVault to show when writing happens. Two tests cover a window given no vault and a save
 * onto a directory.
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "storage/WorkFile.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace Qt::StringLiterals;
using namespace VaultWindowDriver;
using namespace EntryEditorDriver;

namespace {

// Fixed start of the save-failure prompt; a test also requires the prompt to carry more text after
// it.
const QString CannotStore = u"Промените не са записани."_s;

// Splits on '\n' only, so each line keeps the '\r' of the file's CRLF line ends, as the check of
// the first line relies on.
QList<QByteArray> lines(const QByteArray& text)
{
    return text.split('\n');
}

} // namespace

// The data window's slots edited through the entry editor, and saving them.
class TestSlotEditing : public WindowSuite
{
    Q_OBJECT

private slots:
    // number is 1-based. Slot 1 is already selected after loading, so picking it again is the edge
    // case.
    void pickingAnEmptySlotShowsItThenOpensTheEditor_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("another slot") << 7;
        QTest::newRow("the selected slot again") << 1;
    }
    void pickingAnEmptySlotShowsItThenOpensTheEditor()
    {
        QFETCH(int, number);
        Vault vault = sampleVault(u"pw"_s);
        // An empty location is what makes picking the slot open the editor.
        vault.slotList[number - 1].location.clear();
        // The load itself opens the editor for an empty first slot; the answer outlives the load.
        EditorSeen atLoad;
        // Only row 1 needs this answer; with slot 7 emptied, loading opens no editor.
        if (number == 1)
            answerEditor(&atLoad, {}, false);
        if (!open(vault))
            return;

        EditorSeen seen;
        QString labelSeen;
        QString userSeen;
        whenModal<EntryEditor>([&](EntryEditor* editor) {
            // Read inside the handler, so it proves the data window already shows the slot's
            // caption and user before the editor appears.
            labelSeen = slotCaption();
            userSeen = userName();
            seen.caption = editor->windowTitle();
            seen.userName = userNameEdit(editor)->text();
            editor->reject();
        });
        pick(number);

        const QString n = QString::number(number);
        // The caption counts slots out of 20; number 7 expects "Данни: 7 / 20".
        QCOMPARE(labelSeen, u"Данни: %1 / 20"_s.arg(n));
        QCOMPARE(userSeen, u"user"_s + n);
        QCOMPARE(seen.caption, u"Промяна да данни: Данни: %1 / 20"_s.arg(n));
        QCOMPARE(seen.userName, u"user"_s + n);
        QVERIFY(!isShown<EntryEditor>());
    }

    void aLocationEmptiedInTheEditorOpensItAgainWhenPicked_data()
    {
        QTest::addColumn<int>("between"); // a slot picked in between, or 0
        QTest::newRow("the same slot again") << 0;
        QTest::newRow("after another slot") << 5;
    }
    void aLocationEmptiedInTheEditorOpensItAgainWhenPicked()
    {
        QFETCH(int, between);
        if (!open(sampleVault(u"pw"_s)))
            return;
        pick(3);
        whenModal<EntryEditor>([](EntryEditor* editor) {
            // Clears the location and copies the password into the repeat box, so the editor
            // accepts with only the location changed.
            retype(locationEdit(editor), QString());
            retype(repeatEdit(editor), passwordEdit(editor)->text());
            QTest::mouseClick(okButton(editor), Qt::LeftButton);
        });
        press(editEntryButton());
        QVERIFY(!isShown<EntryEditor>());
        // items() is 0-based, so index 2 is slot 3.
        QCOMPARE(items().at(2), QString());
        if (between)
            pick(between);
        // Neither picking slot 3 again nor picking slot 5 opens the editor, since slot 5's
        // location is not empty.
        QVERIFY(!isShown<EntryEditor>());

        QString caption;
        whenModal<EntryEditor>([&](EntryEditor* editor) {
            caption = editor->windowTitle();
            editor->reject();
        });
        pick(3);

        QCOMPARE(caption, u"Промяна да данни: Данни: 3 / 20"_s);
        QCOMPARE(items().at(2), QString());
        // The emptied location was never saved.
        QCOMPARE(m_folder->workVault(), sampleVault(u"pw"_s));
    }

    void unsavedEditsStayOnScreenUntilTheSlotIsShownAgain()
    {
        if (!open(sampleVault(u"pw"_s)))
            return;
        pick(3);
        whenModal<EntryEditor>([](EntryEditor* editor) {
            retype(locationEdit(editor), u"new3.example"_s);
            retype(userNameEdit(editor), u"newuser3"_s);
            retype(passwordEdit(editor), u"newpass3"_s);
            retype(repeatEdit(editor), u"newpass3"_s);
            QTest::mouseClick(okButton(editor), Qt::LeftButton);
        });
        press(editEntryButton());
        // The list shows the new location as soon as the editor is accepted.
        QCOMPARE(locationList()->currentText(), u"new3.example"_s);

        // Picking the selected slot again shows nothing anew.
        pick(3);
        QCOMPARE(userName(), u"newuser3"_s);
        QCOMPARE(password(), u"newpass3"_s);

        // Showing it again after another slot brings back what is stored, except the replaced location.
        pick(5);
        pick(3);
        QCOMPARE(locationList()->currentText(), u"new3.example"_s);
        QCOMPARE(userName(), u"user3"_s);
        QCOMPARE(password(), u"pass3"_s);
        // Nothing has been written yet: the file still matches the sample.
        QCOMPARE(m_folder->workVault(), sampleVault(u"pw"_s));

        press(saveButton());
        Vault expected = sampleVault(u"pw"_s);
        // Only the location survives from the edit, because showing slot 3 again reloaded the user
        // and password from the vault.
        expected.slotList[2] = {u"new3.example"_s, u"user3"_s, u"pass3"_s};
        QCOMPARE(m_folder->workVault(), expected);
    }

    void savingTheLastSlotChangesOnlyItsThreeFields_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("button") << false;
        QTest::newRow("menu") << true;
    }
    void savingTheLastSlotChangesOnlyItsThreeFields()
    {
        QFETCH(bool, byMenu);
        if (!open(sampleVault(u"pw"_s)))
            return;
        const QByteArray before = m_folder->workFileBytes();
        pick(20);
        whenModal<EntryEditor>([](EntryEditor* editor) {
            retype(locationEdit(editor), u"https://bank.example"_s);
            retype(userNameEdit(editor), u"иван"_s);
            retype(passwordEdit(editor), u"Пар0ла"_s);
            retype(repeatEdit(editor), u"Пар0ла"_s);
            // Return on the editor itself accepts it, as OK does.
            QTest::keyClick(editor, Qt::Key_Return);
        });
        press(editEntryButton());
        // Accepting the editor writes nothing; only the save does.
        QCOMPARE(m_folder->workFileBytes(), before);

        if (byMenu)
            choose(saveAction());
        else
            press(saveButton());

        const QList<QByteArray> was = lines(before);
        const QList<QByteArray> now = lines(m_folder->workFileBytes());
        QCOMPARE(now.size(), was.size());
        // One master-password line plus three lines for each of slots 1 to 19 gives 58 lines, all
        // of which must be byte-identical.
        QCOMPARE(now.mid(0, 58), was.mid(0, 58));
        // The master password is still written as a quoted field, with the '\r' the split leaves
        // on it.
        QCOMPARE(now.first(), QByteArray("\"pw\"\r"));
        const Slot last = m_folder->workVault().slotList[19];
        QCOMPARE(last, (Slot {u"https://bank.example"_s, u"иван"_s, u"Пар0ла"_s}));
    }

    void savingWithNothingChangedWritesTheSameValues()
    {
        Vault vault = sampleVault(QString());
        if (!open(vault))
            return;
        press(saveButton());
        press(saveButton());
        // Two saves in a row with an empty master password must give exactly vault.serialize(), so
        // repeated saving adds and changes nothing.
        QCOMPARE(m_folder->workFileBytes(), vault.serialize());
    }

    // A window that was given no vault holds blanks, which must never reach a file.
    void aWindowWithoutAVaultNeverWritesTheWorkFile()
    {
        QString error;
        // The work file holds only a marker, and no vault is ever loaded into the window shown
        // next.
        QVERIFY(WorkFile::writeMarker(m_folder->folder(), u"1"_s, &error));
        MessageLog log;

        VaultWindow::instance().show();
        QVERIFY(log.isEmpty());
        press(saveButton());
        // Save refuses with this single box, and the marker bytes stay as they were.
        QCOMPARE(log.prompts(),
                 QStringList {u"Няма отворен трезор, затова няма какво да бъде записано. Затворете прозореца и влезте "
                              u"отново."_s});
        QCOMPARE(m_folder->workFileBytes(), TestFolder::marker(u"1"_s));

        // Nothing was read, so nothing goes back: the window still closes, and no file is touched.
        log.clear();
        press(closeButton());
        // Closing still unloads the data window, without bringing back the login window or leaving
        // a VaultClosing in progress.
        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY(!LoginWindow::isLoaded());
        QVERIFY(!VaultClosing::current());
        QVERIFY(log.isEmpty());
        QCOMPARE(m_folder->workFileBytes(), TestFolder::marker(u"1"_s));
    }

    void aSaveThatFailsIsReportedAndLeavesTheWorkFile()
    {
        if (!open(sampleVault(u"pw"_s)))
            return;
        // A folder in the place of the work file cannot be written over.
        QVERIFY(QFile::remove(m_folder->folder().workFile()));
        QVERIFY(QDir().mkdir(m_folder->folder().workFile()));
        MessageLog log;

        press(saveButton());

        QCOMPARE(log.shown().size(), 1);
        QVERIFY(log.last().prompt.startsWith(CannotStore));
        // The prompt must carry a reason after the fixed start.
        QVERIFY(log.last().prompt.size() > CannotStore.size());
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        // The directory is still in place, so the failed save did not replace it.
        QVERIFY(QFileInfo(m_folder->folder().workFile()).isDir());
    }
};

// QTEST_MAIN supplies main() with the application object that these window tests need.
QTEST_MAIN(TestSlotEditing)
#include "tst_slotediting.moc"
