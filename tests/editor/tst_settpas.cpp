#include "../access/LoginDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"

#include "access/Login.h"
#include "app/Appearance.h"
#include "editor/DataPass.h"
#include "editor/SettPas.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Types text as a keyboard would, any alphabet; QTest::keyClicks takes Latin-1 only.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

const QString WrongPassword = u"Въведи правилно паролата!"_s;

QLineEdit* box(QWidget* window, const QString& name)
{
    return window->findChild<QLineEdit*>(name);
}
QPushButton* button(QWidget* window, const QString& name)
{
    return window->findChild<QPushButton*>(name);
}
QCheckBox* showTyping(QWidget* window)
{
    return window->findChild<QCheckBox*>(u"Check1"_s);
}

void openVault(TestFolder& folder, const VaultText& vault)
{
    folder.writeWorkVault(vault);
    DataPass::get().show();
    QVERIFY(QTest::qWaitForWindowExposed(&DataPass::get()));
}

void type(SettPas* window, const QString& current, const QString& fresh, const QString& again)
{
    typeText(box(window, u"Text1"_s), current);
    typeText(box(window, u"Text2"_s), fresh);
    typeText(box(window, u"Text3"_s), again);
}

// Opens the change from the data window's menu and lets fn work the window.
void changePassword(std::function<void(SettPas*)> fn)
{
    whenModal<SettPas>([fn = std::move(fn)](SettPas* window) {
        // A failing check returns early; the window must close all the same.
        const auto closer = qScopeGuard([] {
            if (SettPas::isLoaded())
                SettPas::loaded()->unload();
        });
        fn(window);
    });
    QAction* item = DataPass::get().findChild<QAction*>(u"mnuPasswordChange"_s);
    QVERIFY(item);
    item->trigger();
    QVERIFY(!SettPas::isLoaded());
}

// Moves the work file's time back, so that any rewrite shows in it.
QDateTime ageWorkFile(const TestFolder& folder)
{
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QFile file(folder.folder().workFile());
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(old, QFileDevice::FileModificationTime))
        qWarning("cannot age the work file");
    return QFileInfo(folder.folder().workFile()).lastModified();
}

} // namespace

class TestSettPas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(*qobject_cast<QApplication*>(QCoreApplication::instance())); }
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
            const QStringList order {u"Text2"_s, u"Text3"_s, u"Check1"_s, u"Command1"_s, u"Command2"_s, u"Text1"_s};
            for (const QString& next : order) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QCOMPARE(QApplication::focusWidget()->objectName(), next);
            }
            QCOMPARE(window->txtP.text(), u"pw"_s);
            window->reject();
        });
    }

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

    void accepted_data()
    {
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::newRow("latin") << u"pw"_s << u"new secret"_s;
        QTest::newRow("cyrillic") << u"pw"_s << u"Новата Парола"_s;
        QTest::newRow("from empty") << QString() << u"pw"_s;
        QTest::newRow("to empty") << u"pw"_s << QString();
        QTest::newRow("with quote and comma") << u"pw"_s << u"a\"b,c"_s;
    }

    void accepted()
    {
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        TestFolder folder;
        const VaultText vault = sampleVault(old);
        openVault(folder, vault);
        MessageLog log;
        VaultText written;
        changePassword([&](SettPas* window) {
            type(window, old, fresh, fresh);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
            written = folder.workVault();
        });
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QCOMPARE(DataPass::get().txtP.text(), fresh);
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
        DataPass::get().setShownPassword(u"shown, not saved"_s);
        changePassword([](SettPas* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            QTest::keyClick(box(window, u"Text3"_s), Qt::Key_Return);
        });
        VaultText expected = vault;
        expected.masterPassword = u"new"_s;
        QCOMPARE(folder.workVault(), expected);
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
            type(window, u"pw"_s, u"pw"_s, u"pw"_s);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
        });
        QVERIFY(log.isEmpty());
        QCOMPARE(folder.workFileBytes(), before);
        QCOMPARE(QFileInfo(folder.folder().workFile()).lastModified(), time);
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
        QTest::newRow("cannot be stored")
            << u"pw"_s << u"日本"_s << u"日本"_s
            << u"Новата парола съдържа знак, който не може да бъде записан. "
               u"Използвай само букви на кирилица и латиница, цифри и обичайните знаци."_s;
    }

    void refused()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, again);
        QFETCH(QString, warning);
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        const QByteArray before = folder.workFileBytes();
        MessageLog log;
        changePassword([&](SettPas* window) {
            type(window, current, fresh, again);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
            QVERIFY(SettPas::isLoaded());
            QVERIFY(window->isVisible());
            QCOMPARE(box(window, u"Text1"_s)->text(), current);
            QCOMPARE(box(window, u"Text2"_s)->text(), fresh);
            QCOMPARE(box(window, u"Text3"_s)->text(), again);
            QTest::mouseClick(button(window, u"Command2"_s), Qt::LeftButton);
        });
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().prompt, warning);
        QCOMPARE(log.last().title, u"Ravlen"_s);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QCOMPARE(DataPass::get().txtP.text(), u"pw"_s);
        QCOMPARE(folder.workFileBytes(), before);
    }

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
        changePassword([way](SettPas* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            if (way == 0)
                QTest::mouseClick(button(window, u"Command2"_s), Qt::LeftButton);
            else if (way == 1)
                window->close();
            else
                QTest::keyClick(box(window, u"Text3"_s), Qt::Key_Escape);
        });
        QVERIFY(log.isEmpty());
        QCOMPARE(DataPass::get().txtP.text(), u"pw"_s);
        QCOMPARE(folder.workFileBytes(), before);
    }

    void failedWriteKeepsTheOldPassword()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        // A folder where the work file was: every rewrite fails, whoever runs the test.
        const QString work = folder.folder().workFile();
        QVERIFY(QFile::rename(work, work + u".kept"_s));
        QVERIFY(QDir().mkdir(work));
        MessageLog log;
        changePassword([&](SettPas* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
            // The data window said why; the change window stays for another try.
            QCOMPARE(log.shown().size(), 1);
            QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
            QVERIFY(SettPas::isLoaded());
            QCOMPARE(window->txtP.text(), u"pw"_s);
            QCOMPARE(DataPass::get().txtP.text(), u"pw"_s);

            // Once the file can be written again, the same change goes through.
            QVERIFY(QDir().rmdir(work));
            QVERIFY(QFile::rename(work + u".kept"_s, work));
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
        });
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(DataPass::get().txtP.text(), u"new"_s);
        QCOMPARE(folder.workVault().masterPassword, u"new"_s);
    }

    void nextLoginAsksForTheNewPassword()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        MessageLog log;
        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(DataPass::isLoaded());
        changePassword([](SettPas* window) {
            type(window, u"pw"_s, u"Нова"_s, u"Нова"_s);
            QTest::mouseClick(button(window, u"Command1"_s), Qt::LeftButton);
        });
        QTest::mouseClick(DataPass::get().findChild<QPushButton*>(u"Unloadd"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!Login::isLoaded(), 10000);
        QCOMPARE(folder.decodeVaultFile(u"Иван"_s).masterPassword, u"Нова"_s);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));

        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(!DataPass::isLoaded());
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        LoginDriver::logIn(u"Иван"_s, u"Нова"_s);
        QVERIFY(DataPass::isLoaded());
    }

    void screenshot()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        SettPas& window = SettPas::get();
        window.show();
        type(&window, u"pw"_s, u"нова"_s, u"нова"_s);
        QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
        QVERIFY(window.grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/SettPas.png"_s));
        window.unload();
    }
};

QTEST_MAIN(TestSettPas)
#include "tst_settpas.moc"
