#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/Login.h"
#include "access/NewUser.h"
#include "app/Appearance.h"
#include "app/WindowRegistry.h"
#include "storage/Cp1251.h"
#include "storage/UserList.h"

#include <QAbstractItemView>
#include <QDir>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LoginDriver;

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void windowAsDesigned()
    {
        TestFolder folder;
        Login& login = Login::get();
        QCOMPARE(login.windowTitle(), u"Ravlen 3.0"_s);
        QCOMPARE(login.size(), QSize(258, 196));
        QCOMPARE(login.minimumSize(), login.maximumSize());
        QVERIFY(!(login.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(login.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(login.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(enterButton()->isDefault());
        QCOMPARE(enterButton()->text(), u"Влез"_s);
        QCOMPARE(button(u"NewUsers"_s)->text(), u"Нов"_s);
        QCOMPARE(button(u"Command2"_s)->text(), u"Затвори"_s);
        QCOMPARE(showTyping()->text(), u"Показвай какво пиша"_s);
        QVERIFY(!showTyping()->isChecked());
        QVERIFY(!userList()->isEditable());
        QCOMPARE(passwordBox()->text(), QString());
        QCOMPARE(login.Zap.text(), u"0"_s);
        QVERIFY(!login.Timer1->isActive());
        QCOMPARE(login.Timer1->interval(), 1800);
    }

    void tabOrderRunsDownTheWindow()
    {
        TestFolder folder;
        Login& login = Login::get();
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        userList()->setFocus();
        const QStringList expected {u"Text1"_s, u"Check1"_s, u"NewUsers"_s, u"Command2"_s, u"User"_s};
        // "Влез" is disabled until a user is picked, so the focus passes it by.
        for (const QString& name : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
        }
        pick(0);
        passwordBox()->setFocus();
        QTest::keyClick(passwordBox(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), u"Command1"_s);
    }

    // What the user sees, not only what the palette says: the closed list, its open list and the
    // password box are light yellow, the typed password red.
    void coloursAsShown()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        Login& login = Login::get();
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        // The style may shade a closed list like a button; within a few steps it is still the colour.
        const auto isLightYellow = [](QWidget* widget, QPoint point) {
            const QColor seen = widget->grab().toImage().pixelColor(point);
            const bool near
                = qAbs(seen.red() - 255) <= 8 && qAbs(seen.green() - 255) <= 8 && qAbs(seen.blue() - 192) <= 40;
            if (!near)
                qWarning("%s at %d,%d is %s",
                         qPrintable(widget->objectName()),
                         point.x(),
                         point.y(),
                         qPrintable(seen.name()));
            return near;
        };

        QVERIFY(isLightYellow(userList(), QPoint(4, userList()->height() / 2)));
        QVERIFY(isLightYellow(passwordBox(), QPoint(passwordBox()->width() - 4, passwordBox()->height() / 2)));
        QCOMPARE(passwordBox()->palette().color(QPalette::Text), QColor(255, 0, 0));

        userList()->showPopup();
        QWidget* list = userList()->view()->viewport();
        QTRY_VERIFY(list->isVisible());
        const QRect named = userList()->view()->visualRect(userList()->model()->index(1, 0));
        QVERIFY(isLightYellow(list, QPoint(list->width() - 4, named.center().y())));
        userList()->hidePopup();
    }

    void userListAsRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("missing list") << QByteArray() << false << QString() << QStringList {QString()};
        QTest::newRow("count 0 only") << "\"0\"\r\n"_ba << true << u"0"_s << QStringList {QString()};
        QTest::newRow("two users") << Cp1251::encode(u"\"2\"\r\n\"\"\r\n\"Иван\"\r\n\"Мария\"\r\n\"\"\r\n"_s) << true
                                   << u"2"_s << QStringList {QString(), u"Иван"_s, u"Мария"_s};
        QTest::newRow("count beyond the names") << Cp1251::encode(u"\"3\"\r\n\"\"\r\n\"Иван\"\r\n"_s) << true << u"3"_s
                                                << QStringList {QString(), u"Иван"_s, u"Иван"_s, u"Иван"_s};
    }

    void userListAsRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, exists);
        QFETCH(QString, count);
        QFETCH(QStringList, expected);

        TestFolder folder;
        if (exists) {
            QFile list(folder.folder().userListFile());
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(file);
        }
        Login& login = Login::get();
        QCOMPARE(login.Ind.text(), count);
        QCOMPARE(entries(), expected);
        QCOMPARE(login.userNames(), expected);
        QCOMPARE(userList()->currentIndex(), -1);
        QVERIFY(!enterButton()->isEnabled());
    }

    void pickingAUserPointsAtItsVault_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("empty entry") << 0;
        QTest::newRow("named user") << 1;
    }

    void pickingAUserPointsAtItsVault()
    {
        QFETCH(int, index);
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        Login& login = Login::get();
        login.show();
        pick(index);
        const QString name = userList()->itemText(index);
        QVERIFY(enterButton()->isEnabled());
        QCOMPARE(login.CommonDialog1.FileName, folder.folder().vaultFile(name));
        QCOMPARE(login.CommonDialog2.FileName, folder.folder().vaultFile(name));
    }

    void showTypingTogglesTheMask()
    {
        TestFolder folder;
        Login::get().show();
        typePassword(u"тайна"_s);
        QCOMPARE(passwordBox()->echoMode(), QLineEdit::Password);
        QCOMPARE(passwordBox()->displayText(), u"*****"_s);
        QTest::mouseClick(showTyping(), Qt::LeftButton);
        QCOMPARE(passwordBox()->displayText(), u"тайна"_s);
        QTest::mouseClick(showTyping(), Qt::LeftButton);
        QCOMPARE(passwordBox()->displayText(), u"*****"_s);
        QCOMPARE(passwordBox()->text(), u"тайна"_s);
    }

    void closeButtonWritesTheIdleMarker()
    {
        TestFolder folder;
        folder.writeWorkVault(sampleVault(u"left over"_s));
        Login::get().show();
        QTest::mouseClick(button(u"Command2"_s), Qt::LeftButton);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"0"_s));
        QVERIFY(!Login::isLoaded());
        QCOMPARE(WindowRegistry::instance().count(), 0);
    }

    void closeBoxWritesNothing()
    {
        TestFolder folder;
        Login::get().show();
        Login::get().close();
        QVERIFY(!Login::isLoaded());
        QVERIFY(!QFile::exists(folder.folder().workFile()));
    }

    void closeButtonWarnsWhenTheMarkerCannotBeWritten()
    {
        TestFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(u"Data1.dat"_s));
        MessageLog log;
        Login::get().show();
        QTest::mouseClick(button(u"Command2"_s), Qt::LeftButton);
        QCOMPARE(log.shown().size(), 1);
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QVERIFY(!Login::isLoaded());
    }

    void appendedUserIsListedAndSaved()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        Login& login = Login::get();
        QString error;
        QVERIFY2(login.appendUser(u"Мария"_s, &error), qPrintable(error));
        const QStringList expected {QString(), u"Иван"_s, u"Мария"_s};
        QCOMPARE(login.userNames(), expected);
        QCOMPARE(userList()->currentIndex(), -1);
        QVERIFY(!enterButton()->isEnabled());
        QCOMPARE(login.Ind.text(), u"2"_s);
        UserList saved;
        QVERIFY(UserList::read(folder.folder().userListFile(), &saved, nullptr));
        QCOMPARE(saved.count, u"2"_s);
        QCOMPARE(saved.names, expected);
    }

    void appendedUserIsTakenBackWhenTheListCannotBeSaved()
    {
        TestFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(u"Ravlen.dat"_s));
        Login& login = Login::get();
        QString error;
        QVERIFY(!login.appendUser(u"Мария"_s, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(login.userNames(), QStringList {QString()});
        QCOMPARE(login.Ind.text(), QString());
    }

    void newButtonOpensTheNewUserWindowModally()
    {
        TestFolder folder;
        Login::get().show();
        bool seen = false;
        whenModal<NewUser>([&](NewUser* window) {
            seen = true;
            window->reject();
        });
        QTest::mouseClick(button(u"NewUsers"_s), Qt::LeftButton);
        QVERIFY(seen);
        QVERIFY(!NewUser::isLoaded());
        QVERIFY(Login::isLoaded());
    }

    void screenshot()
    {
        TestFolder folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        Login& login = Login::get();
        login.show();
        pick(1);
        typePassword(u"парола"_s);
        QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
        QVERIFY(login.grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/Login.png"_s));
    }
};

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
