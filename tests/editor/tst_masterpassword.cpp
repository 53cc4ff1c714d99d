#include "../access/LoginDriver.h"
#include "MasterPasswordDialogDriver.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "app/Appearance.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace MasterPasswordDialogDriver;

namespace {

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

class TestMasterPassword : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void design()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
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
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        QRect geometry;
        QString text;
        changePassword([&](MasterPasswordDialog* window) {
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

    void showTypingUnmasksAllThree()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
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
        const Vault vault = sampleVault(old);
        openVault(folder, vault);
        MessageLog log;
        Vault written;
        changePassword([&](MasterPasswordDialog* window) {
            type(window, old, fresh, again);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
            written = folder.workVault();
        });
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(VaultWindow::instance().matchesMasterPassword(fresh));
        Vault expected = vault;
        expected.masterPassword = fresh;
        // In the work file already while the change window was closing, the slots untouched.
        QCOMPARE(written, expected);
        QCOMPARE(folder.workVault(), expected);
    }

    void unsavedSlotEditStaysOutOfTheWorkFile()
    {
        TestFolder folder;
        const Vault vault = sampleVault(u"pw"_s);
        openVault(folder, vault);
        VaultWindow::instance().replaceSelectedEntry(
            {VaultWindowDriver::locationList()->currentText(), VaultWindowDriver::userName(), u"shown, not saved"_s});
        changePassword([](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"new"_s, u"new"_s);
            QTest::keyClick(repeatPasswordEdit(window), Qt::Key_Return);
        });
        Vault expected = vault;
        expected.masterPassword = u"new"_s;
        QCOMPARE(folder.workVault(), expected);
        QCOMPARE(VaultWindowDriver::password(), u"shown, not saved"_s);
    }

    void sameAsOldWritesNothing()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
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
    void nextLoginAsksForTheNewPassword()
    {
        QFETCH(QString, fresh);
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        MessageLog log;
        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());
        changePassword([fresh](MasterPasswordDialog* window) {
            type(window, u"pw"_s, fresh, fresh);
            QTest::mouseClick(changeButton(window), Qt::LeftButton);
        });
        QTest::mouseClick(VaultWindowDriver::closeButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!VaultClosing::current(), 10000);
        QCOMPARE(folder.decodeVaultFile(u"Иван"_s).masterPassword, fresh);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));

        LoginDriver::logIn(u"Иван"_s, u"pw"_s);
        QVERIFY(!VaultWindow::isLoaded());
        QCOMPARE(log.prompts(), QStringList {u"Грешна парола"_s});
        LoginDriver::logIn(u"Иван"_s, fresh);
        QVERIFY(VaultWindow::isLoaded());
    }

    void screenshot()
    {
        TestFolder folder;
        openVault(folder, sampleVault(u"pw"_s));
        changePassword([](MasterPasswordDialog* window) {
            type(window, u"pw"_s, u"нова"_s, u"нова"_s);
            QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
            QVERIFY(window->grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/MasterPasswordDialog.png"_s));
        });
    }
};

QTEST_MAIN(TestMasterPassword)
#include "tst_masterpassword.moc"
