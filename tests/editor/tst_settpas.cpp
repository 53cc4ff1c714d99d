/*
 * Tests the change-password window SettPas: its look and layout, the show-typing check box, and
 * accepted changes with their effect on the work file and on later logins. Each test opens a
 * sample vault in a fresh TestFolder and drives the window through changePassword with a callback.
 * The screenshot test instead shows the window through SettPas::get. Results are read from
 * DataPass, the work file's bytes and decoded vault, the file's modification time, and the
 * MessageLog of boxes shown. ageWorkFile lets a test prove that no rewrite happened, even one that
 * would write identical bytes.
 */
#include "SettPasDriver.h"

#include "access/Login.h"
#include "app/Appearance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace SettPasDriver;

namespace {

// Moves the work file's time back, so that any rewrite shows in it.
QDateTime ageWorkFile(const TestFolder& folder)
{
    // Three days back, so a rewrite during the test is bound to give a different time.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QFile file(folder.folder().workFile());
    // setFileTime needs an open file, hence the read-write open. A failure only prints a warning,
    // and the test goes on.
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(old, QFileDevice::FileModificationTime))
        qWarning("cannot age the work file");
    // Returns the time as read back from disk rather than old, so the later comparison uses
    // whatever precision the file system kept.
    return QFileInfo(folder.folder().workFile()).lastModified();
}

} // namespace

class TestSettPas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void design()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        changePassword([](SettPas* window) {
            QCOMPARE(window->windowTitle(), u"Смяна на паролата за достъп"_s);
            QCOMPARE(window->size(), QSize(319, 173));
            QCOMPARE(window->minimumSize(), window->maximumSize());
            QVERIFY(button(window, u"Command1"_s)->isDefault());
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(QApplication::focusWidget(), box(window, u"Text1"_s));
            QVERIFY(!showTyping(window)->isChecked());
            // Expected tab order, starting from Text1, which holds focus; the sixth Tab wraps back
            // to Text1.
            const QStringList order {u"Text2"_s, u"Text3"_s, u"Check1"_s, u"Command1"_s, u"Command2"_s, u"Text1"_s};
            for (const QString& next : order) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget()->objectName(), next);
            }
            // txtP already holds the vault's master password when the window opens.
            QCOMPARE(window->txtP.text(), u"pw"_s);
            window->reject();
        });
    }

    // Geometries are given in twips, and layout divides each value by 15. For example, Label1 at
    // 240,120 with size 2775x255 becomes 16,8 with size 185x17 pixels.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips"); // left, top, width, height
        QTest::newRow("Label1") << u"Label1"_s << u"Въведи текуща парола :"_s << QRect(240, 120, 2775, 255);
        QTest::newRow("Text1") << u"Text1"_s << QString() << QRect(240, 360, 2775, 285);
        QTest::newRow("Label2") << u"Label2"_s << u"Нова парола :"_s << QRect(240, 960, 2655, 255);
        QTest::newRow("Text2") << u"Text2"_s << QString() << QRect(240, 1200, 2775, 285);
        QTest::newRow("Label3") << u"Label3"_s << u"Повтори новата парола :"_s << QRect(240, 1680, 2775, 255);
        QTest::newRow("Text3") << u"Text3"_s << QString() << QRect(240, 1920, 2775, 285);
        QTest::newRow("Check1") << u"Check1"_s << u"Показвай какво пиша"_s << QRect(240, 2280, 2055, 255);
        QTest::newRow("Command1") << u"Command1"_s << u"Промени"_s << QRect(3240, 120, 1455, 375);
        QTest::newRow("Command2") << u"Command2"_s << u"Отказ"_s << QRect(3240, 2160, 1455, 375);
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        QRect geometry;
        QString text;
        changePassword([&](SettPas* window) {
            // A missing child leaves geometry null and text empty, so the comparisons fail rather
            // than crash.
            if (const QWidget* widget = window->findChild<QWidget*>(name)) {
                geometry = widget->geometry();
                // Only labels and buttons carry captions; for the line edits, text stays empty and
                // matches their empty caption.
                if (auto* label = qobject_cast<const QLabel*>(widget))
                    text = label->text();
                else if (auto* button = qobject_cast<const QAbstractButton*>(widget))
                    text = button->text();
            }
            window->reject();
        });
        // Integer division. Command1's 3240,120,1455,375 gives 216,8,97,25.
        QCOMPARE(geometry, QRect(twips.left() / 15, twips.top() / 15, twips.width() / 15, twips.height() / 15));
        QCOMPARE(text, caption);
    }

    // One check box switches all three boxes together between masked and plain text, and a second
    // click masks them again.
    void showTypingUnmasksAllThree()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        changePassword([](SettPas* window) {
            const QStringList boxes {u"Text1"_s, u"Text2"_s, u"Text3"_s};
            for (const QString& name : boxes)
                QCOMPARE(box(window, name)->echoMode(), QLineEdit::Password);
            QTest::mouseClick(showTyping(window), Qt::LeftButton);
            for (const QString& name : boxes)
                QCOMPARE(box(window, name)->echoMode(), QLineEdit::Normal);
            QTest::mouseClick(showTyping(window), Qt::LeftButton);
            for (const QString& name : boxes)
                QCOMPARE(box(window, name)->echoMode(), QLineEdit::Password);
            window->reject();
        });
    }

    // The rows cover an empty old password, an empty new password, a quote and a comma in the new
    // password, and a repetition typed as decomposed и plus breve that must count as equal to the
    // precomposed й.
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
        QTest::newRow("й repeated as и and a breve") << u"pw"_s << u"йод"_s << u"\u0438\u0306од"_s;
    }

    void accepted()
    {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, again);
        TestFolder folder;
        const VaultText vault = sampleVault(old);
        openVault(folder, vault);
        MessageLog log;
        VaultText written;
        changePassword([&](SettPas* window) {
            type(window, old, fresh, again);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
            // Read inside the callback, right after the click, to show that the file was written
            // before the window finished closing.
            written = folder.workVault();
        });
        // On failure, the message lists every prompt that was shown.
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        // DataPass's txtP takes on the new master password as typed.
        QCOMPARE(DataPass::get().txtP.text(), fresh);
        // Only masterPassword differs from the original; every slot must come back unchanged.
        VaultText expected = vault;
        expected.masterPassword = fresh;
        // In the work file already while the change window was closing, the slots untouched.
        QCOMPARE(written, expected);
        QCOMPARE(folder.workVault(), expected);
    }

    void unsavedSlotEditStaysOutOfTheWorkFile()
    {
        TestFolder folder;
        const VaultText vault = sampleVault(u"pw"_s);
        openVault(folder, vault);
        // A password shown in the data window but not saved must not be written along with the
        // master password change.
        DataPass::get().setShownPassword(u"shown, not saved"_s);
        changePassword([](SettPas* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            // Return in the repetition box confirms the change, as the Command1 click does.
            QTest::keyClick(box(window, u"Text3"_s), Qt::Key_Return);
        });
        VaultText expected = vault;
        expected.masterPassword = u"new"_s;
        QCOMPARE(folder.workVault(), expected);
        // The unsaved text also stays on screen.
        QCOMPARE(DataPass::get().shownPassword(), u"shown, not saved"_s);
    }

    void sameAsOldWritesNothing()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        const QByteArray before = folder.workFileBytes();
        const QDateTime time = ageWorkFile(folder);
        MessageLog log;
        changePassword([](SettPas* window) {
            // A new password equal to the old one is accepted silently, without any rewrite.
            type(window, u"pw"_s, u"pw"_s, u"pw"_s);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
        });
        QVERIFY(log.isEmpty());
        QCOMPARE(folder.workFileBytes(), before);
        // The same time as after ageing proves the file was not even rewritten with identical
        // bytes.
        QCOMPARE(QFileInfo(folder.folder().workFile()).lastModified(), time);
    }

    void nextLoginAsksForTheNewPassword_data()
    {
        QTest::addColumn<QString>("fresh");
        QTest::newRow("a new password") << u"Нова"_s;
        QTest::newRow("empty") << QString();
    }
    void nextLoginAsksForTheNewPassword()
    {
        QFETCH(QString, fresh);
        TestFolder folder;
        // The vault is stored as a user's file rather than opened directly, so the change goes
        // through a real login and unload.
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        MessageLog log;
        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(DataPass::isLoaded());
        changePassword([fresh](SettPas* window) {
            type(window, u"pw"_s, fresh, fresh);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
        });
        // Unloads the data window through its button, then waits up to 10 seconds for
        // Login::isLoaded to turn false before the file is read.
        QTest::mouseClick(DataPass::get().findChild<QPushButton*>(u"Unloadd"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!Login::isLoaded(), 10000);
        QCOMPARE(folder.decodeVaultFile(u"Иван"_s).masterPassword, fresh);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));

        // The old password is refused with a single wrong-password box, and the new one logs in,
        // even when it is empty.
        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(!DataPass::isLoaded());
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        LoginDriver::logIn(u"Иван"_s, fresh);
        QVERIFY(DataPass::isLoaded());
    }

    void screenshot()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        // The singleton window is shown directly rather than through changePassword, so it can be
        // grabbed without a modal callback. unload closes it afterwards.
        SettPas& window = SettPas::get();
        window.show();
        type(&window, u"pw"_s, u"нова"_s, u"нова"_s);
        // mkpath creates the directory and any missing parents, and succeeds if they already
        // exist.
        QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
        QVERIFY(window.grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/SettPas.png"_s));
        window.unload();
    }
};

QTEST_MAIN(TestSettPas)
#include "tst_settpas.moc"
