/*
 * These tests drive the single LoginWindow through the LoginDriver helpers (userList(),
 * passwordEdit(), enterButton(), pick(), typePassword()) inside a WindowSuite, whose m_folder
 * gives each test a TestFolder data folder. They check the fixed design and tab order, colours
 * read from grabbed pixels rather than from palettes, how the user list file is read and appended
 * to, how picking and entering opens a vault, what the close button and the close box leave in the
 * work file, and that list files which cannot be read are reported and left untouched. Tests write
 * their files before the first LoginWindow::instance() call, and create a MessageLog before the
 * action whose message boxes they count.
 */
#include "FileKinds.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"
#include "storage/Cp1251.h"
#include "storage/SafeFile.h"
#include "storage/UserList.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace LoginDriver;

namespace {

// True when red, green and blue each differ by at most tolerance; alpha is ignored. For example,
// (100,100,100) and (120,90,100) are near at tolerance 24, but not at 10.
bool isNear(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// The login window: its design, colours and tab order, the list of users read, picked and saved, showing
// the typing, its buttons and its close.
class TestLoginWindow : public WindowSuite
{
    Q_OBJECT

private slots:
    void windowAsDesigned()
    {
        LoginWindow& login = LoginWindow::instance();
        QCOMPARE(login.windowTitle(), u"Ravlen 3.0"_s);
        // The size is fixed, and equal minimum and maximum sizes keep the window from being
        // resized.
        QCOMPARE(login.size(), QSize(258, 196));
        QCOMPARE(login.minimumSize(), login.maximumSize());
        QVERIFY(!(login.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(login.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(login.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(enterButton()->isDefault());
        QCOMPARE(enterButton()->text(), u"Влез"_s);
        QCOMPARE(newUserButton()->text(), u"Нов"_s);
        QCOMPARE(closeButton()->text(), u"Затвори"_s);
        QCOMPARE(showPasswordCheck()->text(), u"Показвай какво пиша"_s);
        QVERIFY(!showPasswordCheck()->isChecked());
        QVERIFY(!userList()->isEditable());
        QCOMPARE(passwordEdit()->text(), QString());
        QVERIFY(!userPicture()->pixmap().isNull());
        QVERIFY(!keyPicture()->pixmap().isNull());
    }

    // Tab must walk the widgets in order and wrap from the close button back to the list.
    void tabOrderRunsDownTheWindow()
    {
        LoginWindow& login = LoginWindow::instance();
        login.show();
        QVERIFY(QTest::qWaitForWindowActive(&login));
        userList()->setFocus();
        const QList<QWidget*> expected {
            passwordEdit(), showPasswordCheck(), newUserButton(), closeButton(), userList()};
        // "Влез" is disabled until a user is picked, so the focus passes it by.
        for (QWidget* next : expected) {
            // Each Tab is sent to whichever widget holds the focus now, so every step starts where
            // the one before it ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Once a user is picked, "Влез" becomes enabled, and the two Tabs from the password box
        // show that it sits right after the check box in the chain.
        pick(0);
        passwordEdit()->setFocus();
        QTest::keyClick(passwordEdit(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), enterButton());
    }

    // What the user sees, not only what the palette says: the closed list, its open list and the
    // password box are light yellow, the typed password red.
    void coloursAsShown()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow& login = LoginWindow::instance();
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        // The style may shade a closed list like a button; within a few steps it is still the colour.
        const auto isLightYellow = [](QWidget* widget, QPoint point) {
            // grab() paints the widget into a pixmap, so the colour is the one actually drawn,
            // style shading included.
            const QColor seen = widget->grab().toImage().pixelColor(point);
            // The target is (255,255,192). Red and green may be off by 8 and blue by 40, so
            // (250,252,170) passes and (240,255,192) fails.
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

        // Sampled 4 pixels in from the left edge at half height, clear of the arrow and of any
        // text.
        QVERIFY(isLightYellow(userList(), QPoint(4, userList()->height() / 2)));
        // The right end of the password box is sampled, where no typed character is drawn.
        QVERIFY(isLightYellow(passwordEdit(), QPoint(passwordEdit()->width() - 4, passwordEdit()->height() / 2)));
        // The red of the text is taken from the palette, since an empty box draws no text to
        // sample.
        QCOMPARE(passwordEdit()->palette().color(QPalette::Text), QColor(255, 0, 0));

        userList()->showPopup();
        QWidget* list = userList()->view()->viewport();
        // The popup opens asynchronously, so the test polls until its viewport is visible.
        QTRY_VERIFY(list->isVisible());
        // Row 1 is "Иван", because row 0 is the empty entry; the sample is taken on that row near
        // its right edge.
        const QRect named = userList()->view()->visualRect(userList()->model()->index(1, 0));
        QVERIFY(isLightYellow(list, QPoint(list->width() - 4, named.center().y())));
        userList()->hidePopup();
    }

    // The square of "Показвай какво пиша" fits the box's specified height: down its middle, the bottom
    // edge is drawn inside the box in the colour of the top edge.
    void showTypingSquareFitsItsHeight()
    {
        LoginWindow& login = LoginWindow::instance();
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QCheckBox* box = showPasswordCheck();
        // The expected geometry is computed in units of one fifteenth, which works out to x 40, y
        // 64, width 145, height 13.
        QCOMPARE(box->geometry(), QRect(600 / 15, 960 / 15, 2175 / 15, 195 / 15));
        QStyleOptionButton option;
        option.initFrom(box);
        // Here the style reports where it paints the check square, and that rectangle must lie
        // within the box.
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QVERIFY2(box->rect().contains(square),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(square.x()).arg(square.y()).arg(square.width()).arg(square.height())));

        const QImage image = box->grab().toImage();
        const int x = square.center().x();
        // The colour of the square's top edge at its middle column serves as the reference for the
        // bottom edge.
        const QColor edge = image.pixelColor(x, square.top());
        int bottom = -1;
        // Walking down from the middle of the square to the bottom of the image, the loop keeps
        // the last row near the edge colour. It must be the square's bottom row: a match lower
        // down would mean the frame was drawn past the box's height.
        for (int y = square.top() + square.height() / 2; y < image.height(); ++y) {
            if (isNear(image.pixelColor(x, y), edge, 24))
                bottom = y;
        }
        QCOMPARE(bottom, square.bottom());
    }

    // The closed list is drawn flat in the light yellow of the password box, whether or not a user shows.
    void closedUserListIsFlatLightYellow_data()
    {
        // A picked value of -1 leaves the list with no user; 1 picks "Иван".
        QTest::addColumn<int>("picked");
        QTest::addColumn<bool>("focused");
        QTest::newRow("no user") << -1 << false;
        QTest::newRow("a user") << 1 << false;
        QTest::newRow("a user, with the focus") << 1 << true;
    }
    void closedUserListIsFlatLightYellow()
    {
        QFETCH(int, picked);
        QFETCH(bool, focused);
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow& login = LoginWindow::instance();
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        if (picked >= 0)
            pick(picked);
        QComboBox* list = userList();
        if (focused) {
            QVERIFY(QTest::qWaitForWindowActive(&login));
            // A Tab reason lets the style draw any focus frame it uses, which must not change the
            // sampled colour.
            list->setFocus(Qt::TabFocusReason);
            QVERIFY(list->hasFocus());
        }
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QRect arrow = list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
        const QImage image = list->grab().toImage();
        // Away from the frame, the text at the left and the arrow at the right.
        const int right = arrow.left() - 6;
        const int middle = list->width() / 2;
        // Points stay 4 pixels inside the top and bottom edges to avoid the frame. Unlike
        // coloursAsShown, every point must match (255,255,192) exactly.
        const QList<QPoint> points {{middle, 4},
                                    {middle, list->height() - 5},
                                    {right, 4},
                                    {right, list->height() / 2},
                                    {right, list->height() - 5}};
        for (const QPoint point : points) {
            QVERIFY2(image.pixelColor(point) == QColor(255, 255, 192),
                     qPrintable(u"%1,%2 is %3"_s.arg(point.x()).arg(point.y()).arg(image.pixelColor(point).name())));
        }
    }

    void userListAsRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("exists");
        // A string because UserList::count is compared as text. It is the file's count plus one,
        // not the number of names read plus one.
        QTest::addColumn<QString>("countAfterOneMore"); // as the list file says after a user is added
        QTest::addColumn<QStringList>("expected");

        // A missing file and a count of 0 both give only the empty first entry, and the first user
        // added makes the count 1.
        QTest::newRow("missing list") << QByteArray() << false << u"1"_s << QStringList {QString()};
        QTest::newRow("count 0 only") << "\"0\"\r\n"_ba << true << u"1"_s << QStringList {QString()};
        QTest::newRow("two users") << Cp1251::encode(u"\"2\"\r\n\"\"\r\n\"Иван\"\r\n\"Мария\"\r\n\"\"\r\n"_s) << true
                                   << u"3"_s << QStringList {QString(), u"Иван"_s, u"Мария"_s};
        // A count of 3 followed by only one name yields that name three times, and adding a user
        // writes 4, the count read plus one.
        QTest::newRow("count beyond the names") << Cp1251::encode(u"\"3\"\r\n\"\"\r\n\"Иван\"\r\n"_s) << true << u"4"_s
                                                << QStringList {QString(), u"Иван"_s, u"Иван"_s, u"Иван"_s};
    }

    void userListAsRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, exists);
        QFETCH(QString, countAfterOneMore);
        QFETCH(QStringList, expected);

        TestFolder& folder = *m_folder;
        if (exists) {
            // Raw bytes are written straight to the list file before the window is first made, so
            // the window's first read sees them.
            QFile list(folder.folder().userListFile());
            QVERIFY(list.open(QIODevice::WriteOnly));
            list.write(file);
        }
        LoginWindow& login = LoginWindow::instance();
        // The combo's items and userNames() must agree, with nothing picked and "Влез" disabled
        // whatever the file held.
        QCOMPARE(entries(), expected);
        QCOMPARE(login.userNames(), expected);
        QCOMPARE(userList()->currentIndex(), -1);
        QVERIFY(!enterButton()->isEnabled());
        QString error;
        // appendUser reports success through its result and fills error when it fails; the file is
        // then read back to check the count written.
        QVERIFY2(login.appendUser(u"Нов"_s, &error), qPrintable(error));
        UserList saved;
        QVERIFY(UserList::read(folder.folder().userListFile(), &saved, nullptr));
        QCOMPARE(saved.count, countAfterOneMore);
    }

    void pickingAUserEntersItsVault_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("empty entry") << 0;
        QTest::newRow("named user") << 1;
    }

    void pickingAUserEntersItsVault()
    {
        QFETCH(int, index);
        TestFolder& folder = *m_folder;
        // addUser makes the user "Иван" with a vault whose password is "pw"; pick(0) takes the
        // empty entry instead.
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow& login = LoginWindow::instance();
        login.show();
        pick(index);
        QVERIFY(enterButton()->isEnabled());
        typePassword(u"pw"_s);
        MessageLog log;
        QTest::mouseClick(enterButton(), Qt::LeftButton);
        // The empty entry is no user: no path is made from it.
        if (index == 0) {
            // Exactly one warning is shown, and it names the empty line.
            QCOMPARE(log.shown().size(), 1);
            QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
            QVERIFY(log.last().prompt.contains(u"Празният ред"_s));
            QVERIFY(!VaultWindow::isLoaded());
        } else {
            QVERIFY(log.isEmpty());
            QVERIFY(VaultWindow::isLoaded());
        }
    }

    // The wheel chooses the user it brings up, as a pick does: here that only readies "Влез" for the user
    // the list shows, unlike the data window's list, where a pick may open the entry editor.
    void aWheelOverTheClosedUserListPicksTheUser()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow& login = LoginWindow::instance();
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        QVERIFY(!enterButton()->isEnabled());

        // From no pick, the turn over the closed list must land on "Иван", the last entry, and
        // enable "Влез" as a click pick would.
        turnWheel(userList(), -2);

        QCOMPARE(userList()->currentText(), u"Иван"_s);
        QVERIFY(enterButton()->isEnabled());
        typePassword(u"pw"_s);
        MessageLog log;
        // With the password right, entering shows no message and loads the vault window.
        QTest::mouseClick(enterButton(), Qt::LeftButton);
        QVERIFY(log.isEmpty());
        QVERIFY(VaultWindow::isLoaded());
    }

    void showTypingTogglesTheMask()
    {
        LoginWindow::instance().show();
        typePassword(u"тайна"_s);
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        // Five typed characters show as five asterisks while masked.
        QCOMPARE(passwordEdit()->displayText(), u"*****"_s);
        QTest::mouseClick(showPasswordCheck(), Qt::LeftButton);
        QCOMPARE(passwordEdit()->displayText(), u"тайна"_s);
        QTest::mouseClick(showPasswordCheck(), Qt::LeftButton);
        QCOMPARE(passwordEdit()->displayText(), u"*****"_s);
        // Toggling the check box twice restores the mask and never changes the text itself.
        QCOMPARE(passwordEdit()->text(), u"тайна"_s);
    }

    void closeButtonWritesTheIdleMarker_data()
    {
        // The kept flag is true when the work file must keep its bytes; otherwise it must end as
        // marker "0".
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("kept");
        // A marker "1", a missing work file and a fragment that is no serialized vault are all
        // replaced by marker "0".
        QTest::newRow("after a close") << TestFolder::marker(u"1"_s) << false;
        QTest::newRow("no work file") << QByteArray() << false;
        QTest::newRow("a fragment") << "\"left over\"\r\n\"site1\"\r\n"_ba << false;
        // Never put back by a run that was killed: the only copy of its saves.
        QTest::newRow("an unclosed vault") << sampleVault(u"left over"_s).serialize() << true;
    }
    void closeButtonWritesTheIdleMarker()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, kept);
        TestFolder& folder = *m_folder;
        // An empty value in the table means that no work file exists before the click.
        if (before.isEmpty())
            QFile::remove(folder.folder().workFile());
        else
            QVERIFY(SafeFile::write(folder.folder().workFile(), before, nullptr));
        LoginWindow::instance().show();
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QCOMPARE(folder.workFileBytes(), kept ? before : TestFolder::marker(u"0"_s));
        QVERIFY(!LoginWindow::isLoaded());
        // Closing through the button unloads the login window and leaves no window registered.
        QCOMPARE(WindowRegistry::instance().count(), 0);
    }

    void closeBoxWritesNothing()
    {
        TestFolder& folder = *m_folder;
        LoginWindow::instance().show();
        LoginWindow::instance().close();
        QVERIFY(!LoginWindow::isLoaded());
        // Unlike the "Затвори" button, the window's close box writes no work file.
        QVERIFY(!QFile::exists(folder.folder().workFile()));
    }

    // With no vault open the marker only confirms that: a failure to write it loses nothing and asks
    // nothing of the user, so the program closes without a word and leaves what is there alone.
    void closeButtonClosesQuietlyWhenTheMarkerCannotBeWritten()
    {
        TestFolder& folder = *m_folder;
        // A directory takes the work file's name, as the last check confirms, so the marker cannot
        // be written there.
        QVERIFY(QDir(folder.path()).mkdir(u"Data1.dat"_s));
        MessageLog log;
        LoginWindow::instance().show();
        QTest::mouseClick(closeButton(), Qt::LeftButton);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
        QVERIFY(!LoginWindow::isLoaded());
        QVERIFY(QFileInfo(folder.folder().workFile()).isDir());
    }

    void appendedUserIsListedAndSaved()
    {
        TestFolder& folder = *m_folder;
        folder.addUser(u"Иван"_s, sampleVault(u"pw"_s));
        LoginWindow& login = LoginWindow::instance();
        QString error;
        // The new user goes after the existing ones. The file then counts the two named users
        // while the empty first entry stays in front, and nothing is picked.
        QVERIFY2(login.appendUser(u"Мария"_s, &error), qPrintable(error));
        const QStringList expected {QString(), u"Иван"_s, u"Мария"_s};
        QCOMPARE(login.userNames(), expected);
        QCOMPARE(userList()->currentIndex(), -1);
        QVERIFY(!enterButton()->isEnabled());
        UserList saved;
        QVERIFY(UserList::read(folder.folder().userListFile(), &saved, nullptr));
        QCOMPARE(saved.count, u"2"_s);
        QCOMPARE(saved.names, expected);
    }

    void appendedUserIsTakenBackWhenTheListCannotBeSaved()
    {
        TestFolder& folder = *m_folder;
        LoginWindow& login = LoginWindow::instance();
        // A directory takes the list file's path, so saving the list fails.
        QVERIFY(QDir(folder.path()).mkdir(u"Ravlen.dat"_s));
        QString error;
        QVERIFY(!login.appendUser(u"Мария"_s, &error));
        QVERIFY(!error.isEmpty());
        // The name added in memory is taken back when saving fails, leaving only the empty entry.
        QCOMPARE(login.userNames(), QStringList {QString()});
        // Nothing of the failed attempt is counted.
        QVERIFY(QDir(folder.path()).rmdir(u"Ravlen.dat"_s));
        // With the path free again, the first successful append writes count 1; the failed attempt
        // left no count behind.
        QVERIFY2(login.appendUser(u"Мария"_s, &error), qPrintable(error));
        UserList saved;
        QVERIFY(UserList::read(folder.folder().userListFile(), &saved, nullptr));
        QCOMPARE(saved.count, u"1"_s);
    }

    void unreadableListIsNeverShownEmptyNorWrittenOver_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a pipe") << u"fifo"_s;
        QTest::newRow("too large") << u"large"_s;
        QTest::newRow("a link out of the folder") << u"link"_s;
    }
    void unreadableListIsNeverShownEmptyNorWrittenOver()
    {
        QFETCH(QString, kind);
        TestFolder& folder = *m_folder;
        const QString list = folder.folder().userListFile();
        // The temporary directory lies outside the data folder and is removed when the test ends.
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(u"names"_s);
        if (kind == u"folder"_s)
            QVERIFY(FileKinds::makeEntry(FileKinds::Folder, list));
#ifdef Q_OS_WIN
        // Windows has no pipe that takes a name in a folder, and QFile::link makes a shortcut there.
        if (kind == u"fifo"_s || kind == u"link"_s)
            QSKIP("Windows makes no pipe or link of this kind here (see tst_safefile_windows)");
#else
        if (kind == u"fifo"_s)
            QVERIFY(FileKinds::makeEntry(FileKinds::Pipe, list));
#endif
        if (kind == u"large"_s) {
            QFile big(list);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // 17 MiB of zeros makes a file the reader refuses as too large.
            QVERIFY(big.resize(17 * 1024 * 1024));
        }
        if (kind == u"link"_s) {
            QVERIFY(SafeFile::write(outside, "\"1\"\r\n\"\"\r\n\"Иван\"\r\n\"\"\r\n"_ba, nullptr));
            // The list path becomes a symbolic link to a valid list outside the data folder, which
            // must be neither read nor changed.
            QVERIFY(QFile::link(outside, list));
        }
        // The state of the entry is taken before the window reads it, for comparison once an
        // append has been tried.
        const QFileInfo before(list);
        MessageLog log;

        LoginWindow& login = LoginWindow::instance();
        login.show();
        // The warning may come after show() returns, so the count is polled. It must name the list
        // path with the platform's separators.
        QTRY_COMPARE(log.shown().size(), 1);
        QVERIFY2(log.last().prompt.contains(QDir::toNativeSeparators(list)), qPrintable(log.last().prompt));
        QCOMPARE(log.last().icon, MessageBox::Icon::Warning);
        QString error;
        // Appending is refused, so no list can be written over the entry.
        QVERIFY(!login.appendUser(u"Мария"_s, &error));
        const QFileInfo after(list);
        // The entry keeps its kind and size. For a link, the file outside must still hold exactly
        // what was written to it.
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.size(), before.size());
        if (kind == u"link"_s)
            QCOMPARE(readFile(outside), "\"1\"\r\n\"\"\r\n\"Иван\"\r\n\"\"\r\n"_ba);
    }

    void newButtonOpensTheNewUserWindowModally()
    {
        LoginWindow::instance().show();
        bool seen = false;
        // whenModal runs the callback once the dialog is shown modally. Rejecting it at once lets
        // mouseClick return, so seen shows the dialog appeared.
        whenModal<NewUserDialog>([&](NewUserDialog* window) {
            seen = true;
            window->reject();
        });
        QTest::mouseClick(newUserButton(), Qt::LeftButton);
        QVERIFY(seen);
        QVERIFY(!isShown<NewUserDialog>());
        // Cancelling the dialog closes only the dialog, and the login window stays loaded.
        QVERIFY(LoginWindow::isLoaded());
    }
};

QTEST_MAIN(TestLoginWindow)
#include "tst_loginwindow.moc"
