/*
 * Checks the data window's fixed look against set numbers. A data table gives each control its
 * caption and its geometry in twips, converted to pixels at 15 twips each. Other slots sample
 * pixels of the grabbed frame to find where its caption and top line fall, and check window flags,
 * read-only edits, colours, tooltips and menu captions. A final slot saves a screenshot after
 * making sure no caption is clipped. Every slot first opens a fresh sample vault.
 */
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "app/Appearance.h"
#include "storage/WorkFile.h"

#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;
using namespace VaultWindowDriver;
using namespace EntryEditorDriver;

// The data window's look: its layout, the frame caption, the design, its menus and a screenshot.
class TestVaultWindowLayout : public WindowSuite
{
    Q_OBJECT

private slots:
    void layout_data()
    {
        QTest::addColumn<ControlOf>("control");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips"); // left, top, width, height; inside entryGroup relative to it
        // At 15 twips a pixel, this row means a frame at (8, 8) that is 249 × 161 pixels.
        QTest::newRow("entry group") << controlOf(VaultWindowDriver::entryGroup) << u"Акаунти и пароли :"_s
                                     << QRect(120, 120, 3735, 2415);
        QTest::newRow("location label") << controlOf(VaultWindowDriver::locationLabel)
                                        << u"Местоположение на акаунта /линк/ :"_s << QRect(120, 240, 3495, 255);
        QTest::newRow("location list") << controlOf(VaultWindowDriver::locationList) << QString()
                                       << QRect(120, 480, 3495, 315);
        QTest::newRow("user name label") << controlOf(VaultWindowDriver::userNameLabel) << u"Потребителско име :"_s
                                         << QRect(120, 1080, 3495, 255);
        QTest::newRow("user name edit") << controlOf(VaultWindowDriver::userNameEdit) << QString()
                                        << QRect(120, 1320, 3495, 285);
        QTest::newRow("password label") << controlOf(VaultWindowDriver::passwordLabel) << u"Парола :"_s
                                        << QRect(120, 1800, 3495, 255);
        QTest::newRow("password edit") << controlOf(VaultWindowDriver::passwordEdit) << QString()
                                       << QRect(120, 2040, 3495, 285);
        QTest::newRow("open location button")
            << controlOf(VaultWindowDriver::openLocationButton) << u"Отиди"_s << QRect(3960, 600, 855, 375);
        QTest::newRow("copy user name button")
            << controlOf(VaultWindowDriver::copyUserNameButton) << u"Копирай"_s << QRect(3960, 1440, 855, 375);
        QTest::newRow("copy password button")
            << controlOf(VaultWindowDriver::copyPasswordButton) << u"Копирай"_s << QRect(3960, 2160, 855, 375);
        // Its top at 2640 twips (176 px) lies below the frame's bottom edge at 120 + 2415 = 2535
        // twips, as do the tops of the slot label and the last two buttons.
        QTest::newRow("edit entry button") << controlOf(VaultWindowDriver::editEntryButton) << u"Добави / Редактирай"_s
                                           << QRect(1440, 2640, 3375, 375);
        QTest::newRow("slot label") << controlOf(VaultWindowDriver::slotLabel) << u"Данни: 1 / 20"_s
                                    << QRect(120, 2760, 1215, 255);
        QTest::newRow("save button") << controlOf(VaultWindowDriver::saveButton) << u"Запиши"_s
                                     << QRect(120, 3120, 3615, 375);
        QTest::newRow("close button") << controlOf(VaultWindowDriver::closeButton) << u"Затвори"_s
                                      << QRect(3840, 3120, 975, 375);
    }
    void layout()
    {
        QFETCH(ControlOf, control);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        open(sampleVault(u"pw"_s));
        QWidget* widget = control(&VaultWindow::instance());
        QVERIFY(widget);
        // Divides each twips value by 15 with integer division; every table value is a multiple of
        // 15, e.g. 3495 / 15 = 233, so no rounding enters the comparison.
        QCOMPARE(widget->geometry(),
                 QRect(twips.left() / 15, twips.top() / 15, twips.width() / 15, twips.height() / 15));
        // Only labels, buttons and group boxes carry a caption to check; the list and the edits
        // are matched by geometry alone, which is why their caption column is empty.
        if (auto* label = qobject_cast<QLabel*>(widget))
            QCOMPARE(label->text(), caption);
        else if (auto* button = qobject_cast<QPushButton*>(widget))
            QCOMPARE(button->text(), caption);
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(frame->title(), caption);
    }

    // As a Windows frame draws it, the caption sits on the frame's top line: the line runs through the
    // caption's middle, within the frame's rectangle.
    void frameCaptionSitsOnTheFrameLine()
    {
        open(sampleVault(u"pw"_s));
        QGroupBox* frame = entryGroup();
        const QImage image = frame->grab().toImage();
        // The top-right pixel of row 0 serves as the background; it lies above the frame line,
        // which the test later requires to start below row 0.
        const QColor background = image.pixelColor(frame->width() - 1, 0);
        // True when the summed red, green and blue distance from the background exceeds 24, so
        // faint shading does not count as the line.
        const auto differs = [&](int x, int y) {
            const QColor seen = image.pixelColor(x, y);
            return qAbs(seen.red() - background.red()) + qAbs(seen.green() - background.green())
                + qAbs(seen.blue() - background.blue())
                > 24;
        };
        // The caption's ink: the dark pixels above the first control.
        const int captionWidth = frame->fontMetrics().horizontalAdvance(frame->title());
        int inkTop = -1;
        int inkBottom = -1;
        for (int y = 0; y < locationLabel()->y(); ++y) {
            // Scans 12 pixels past the caption's advance width so an indented caption is still
            // covered; any pixel with lightness below 100 widens the ink span from its first row
            // to its last.
            for (int x = 0; x < captionWidth + 12; ++x) {
                if (image.pixelColor(x, y).lightness() < 100) {
                    inkTop = inkTop < 0 ? y : inkTop;
                    inkBottom = y;
                }
            }
        }
        QVERIFY(inkTop >= 0);
        // The top line, to the right of the caption.
        const int x = (captionWidth + frame->width()) / 2;
        int line = -1;
        // Stops at the first differing row and searches only the upper half, so the bottom line is
        // never taken for the top one.
        for (int y = 0; y < frame->height() / 2 && line < 0; ++y) {
            if (differs(x, y))
                line = y;
        }
        QVERIFY(line > 0);
        // Rounds up: ink on rows 3 to 12 gives (3 + 12 + 1) / 2 = 8, and the line may be at most 2
        // pixels from that row.
        const int middle = (inkTop + inkBottom + 1) / 2;
        QVERIFY2(qAbs(middle - line) <= 2,
                 qPrintable(u"caption %1 to %2, line at %3"_s.arg(inkTop).arg(inkBottom).arg(line)));
        QVERIFY(line < locationLabel()->y());
    }

    void design()
    {
        open(sampleVault(u"pw"_s));
        VaultWindow& window = VaultWindow::instance();
        QCOMPARE(window.windowTitle(), u"Данни..."_s);
        // Equal minimum and maximum sizes keep the window at one size, in line with the lack of a
        // maximize button checked below.
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        // No button is pressed by Enter.
        for (const QPushButton* button : window.findChildren<QPushButton*>())
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
        QVERIFY(userNameEdit()->isReadOnly());
        QCOMPARE(userNameEdit()->echoMode(), QLineEdit::Normal);
        QVERIFY(passwordEdit()->isReadOnly());
        QCOMPARE(passwordEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!locationList()->isEditable());
        QCOMPARE(copyUserNameButton()->toolTip(), u"Копира потребителското име в клипборда"_s);
        QCOMPARE(copyPasswordButton()->toolTip(), u"Копира паролата в клипборда"_s);
        // The location list draws in pure blue and the slot label in pure red, read from each
        // widget's palette for its foreground role.
        QCOMPARE(locationList()->palette().color(locationList()->foregroundRole()), QColor(0, 0, 255));
        QCOMPARE(slotLabel()->palette().color(slotLabel()->foregroundRole()), QColor(255, 0, 0));
    }

    void menus_data()
    {
        QTest::addColumn<ControlOf>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions"); // "-" for a separator
        QTest::newRow("Файл") << controlOf(fileMenu) << u"Файл"_s
                              << QStringList {
                                     u"Редактирай"_s, u"Запиши"_s, u"-"_s, u"За Автора"_s, u"-"_s, u"Затвори"_s};
        QTest::newRow("Настройки") << controlOf(settingsMenu) << u"Настройки"_s << QStringList {u"Смяна на парола"_s};
    }
    void menus()
    {
        QFETCH(ControlOf, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        open(sampleVault(u"pw"_s));
        const auto* found = qobject_cast<QMenu*>(menu(&VaultWindow::instance()));
        QVERIFY(found);
        QCOMPARE(found->title(), title);
        QStringList seen;
        for (const QAction* action : found->actions()) {
            seen.append(action->isSeparator() ? u"-"_s : action->text());
            // No shortcut keys and no access keys.
            QVERIFY(action->shortcut().isEmpty());
            // An '&' in a caption would make Qt treat the next letter as an access key, so none
            // may appear, and the title is checked for it too.
            QVERIFY(!action->text().contains(u'&'));
        }
        QCOMPARE(seen, captions);
        QVERIFY(!title.contains(u'&'));
    }

    void screenshot()
    {
        Vault vault = sampleVault(u"pw"_s);
        vault.slotList[0] = {u"https://mail.example.com"_s, u"ivan.petrov"_s, u"тайна"_s};
        open(vault);
        // The client area has a fixed size in pixels; the first slot was filled above with a long
        // location to show in the shot.
        QCOMPARE(VaultWindow::instance().centralWidget()->size(), QSize(332, 239));
        // The widest caption the slot label takes.
        pick(20);
        QCOMPARE(slotCaption(), u"Данни: 20 / 20"_s);
        // Joins whatever clippedCaptions returns, so a failed comparison with the empty string
        // lists every name it found.
        QCOMPARE(clippedCaptions(&VaultWindow::instance()).join(u","_s), QString());
        // Goes back to slot 1 so the screenshot shows the entry filled in above.
        pick(1);
        // The directory comes from the build's RAVLEN_SCREENSHOT_DIR; mkpath creates it along with
        // any parents and succeeds if it already exists.
        QVERIFY(QDir().mkpath(QStringLiteral(RAVLEN_SCREENSHOT_DIR)));
        QVERIFY(VaultWindow::instance().grab().save(QStringLiteral(RAVLEN_SCREENSHOT_DIR) + u"/VaultWindow.png"_s));
    }
};

QTEST_MAIN(TestVaultWindowLayout)
#include "tst_vaultwindow_layout.moc"
