/*
 * Checks the message box by showing it for real and reading it from inside its own modal loop.
 * showAndRead arms a zero-delay single-shot timer and then calls MessageBox::show, which blocks.
 * When the timer fires, the box is the active modal widget: the timer records what the box
 * displays into a SeenBox and presses Return, so show returns and the record is handed back. The
 * data-driven tests feed it markup-like, very long, Cyrillic and empty prompts, each icon kind,
 * and titles wider than the screen. They compare the recorded text, selection, copy, buttons, icon
 * and widths with what is expected.
 */
#include "MessageDialogDriver.h"

#include "app/MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// What the real box showed, read from a queued call while it is open; the box is then closed with OK.
struct SeenBox
{
    // Stays false when the timer found no modal dialog, so each test checks it before trusting any
    // other field.
    bool appeared = false;
    QString title;
    QString text;
    // Left without flags unless a prompt edit is found.
    Qt::TextInteractionFlags interaction;
    QString selected;
    QString copied;
    QStringList buttons;
    bool hasIcon = false;
    int boxWidth = 0;
    int screenWidth = 0;
    // The document's laid-out size, compared with the viewport below to tell whether any text is
    // cut off at the right or the bottom.
    QSizeF textSize;
    QSize viewport;
    bool scrolls = false;
    // Counts the lines of the first block's layout only, which for a prompt without line breaks
    // shows whether it wrapped.
    int lines = 0;
};

// The timer's lambda captures seen and the box by reference; it runs while show is still blocked
// inside this function, so both are still alive.
SeenBox showAndRead(MessageBox::Icon icon, const QString& title, const QString& prompt)
{
    SeenBox seen;
    QTimer reader;
    reader.setSingleShot(true);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        // Only a dialog that is the active modal widget is read; anything else leaves seen
        // untouched.
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.appeared = true;
        seen.title = box->windowTitle();
        if (QTextEdit* edit = MessageDialogDriver::promptEdit(box)) {
            seen.text = edit->toPlainText();
            seen.interaction = edit->textInteractionFlags();
            seen.textSize = edit->document()->size();
            seen.viewport = edit->viewport()->size();
            seen.scrolls = edit->verticalScrollBar()->isVisible();
            seen.lines = edit->document()->firstBlock().layout()->lineCount();
            // Selecting and copying go the way a user's would, proving the whole prompt can be
            // taken, not just shown.
            edit->selectAll();
            seen.selected = edit->textCursor().selectedText();
            edit->copy();
            seen.copied = QGuiApplication::clipboard()->text();
            // Emptied so the prompt, which may be a password, does not stay on the clipboard for
            // the next row.
            QGuiApplication::clipboard()->clear();
        }
        for (QPushButton* button : box->findChildren<QPushButton*>())
            seen.buttons.append(button->text());
        const QLabel* iconLabel = MessageDialogDriver::iconLabel(box);
        // Needs both the label and a non-null pixmap on it.
        seen.hasIcon = iconLabel && !iconLabel->pixmap().isNull();
        // Frame geometry includes the window frame and is compared with the screen's available
        // width, not its full width.
        seen.boxWidth = box->frameGeometry().width();
        seen.screenWidth = box->screen()->availableGeometry().width();
        // Enter presses the one button.
        QTest::keyClick(box, Qt::Key_Return);
    });
    // A zero-delay timeout is only delivered by an event loop, so it runs once show has entered
    // the box's modal loop.
    reader.start(0);
    MessageBox::show(nullptr, icon, title, prompt);
    return seen;
}

// Appends whole pieces and trims to length: an 8-character piece with length 150 takes 19 copies
// (152 characters), cut to 150.
QString repeated(const QString& piece, int length)
{
    QString text;
    while (text.size() < length)
        text += piece;
    return text.left(length);
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    // A revealed password is shown as it is, however much it looks like markup and however long it is.
    void promptIsShownExactlyAndWhole_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("wraps");
        // Markup-like rows must come back as the literal characters, with no tag, entity or
        // mnemonic interpreted.
        QTest::newRow("bold markup") << u"x<b>y</b>z"_s << false;
        QTest::newRow("entity") << u"a&lt;b"_s << false;
        QTest::newRow("open italic") << u"<i>Tajna"_s << false;
        QTest::newRow("link") << u"<a href=\"https://example.com\">тук</a>"_s << false;
        QTest::newRow("line break tag") << u"a<br>b"_s << false;
        QTest::newRow("ampersands") << u"&Save&&"_s << false;
        QTest::newRow("spaces around") << u"  pass word  "_s << false;
        // Spaceless rows expect wrapping all the same, because the width check below allows no
        // text cut off at the right.
        QTest::newRow("120 characters, no space") << repeated(u"Kx7#qZ!m"_s, 120) << true;
        QTest::newRow("150 Cyrillic, no space") << repeated(u"ЖъщЮяЁфБ"_s, 150) << true;
        QTest::newRow("2000 characters, no space") << repeated(u"aB3$eF6^"_s, 2000) << true;
        QTest::newRow("long markup, no space") << repeated(u"<b>&amp;</b>"_s, 300) << true;
        QTest::newRow("long sentence") << repeated(u"дълга парола с интервали "_s, 200) << true;
        QTest::newRow("empty") << QString() << false;
    }
    void promptIsShownExactlyAndWhole()
    {
        QFETCH(QString, prompt);
        QFETCH(bool, wraps);
        const SeenBox seen = showAndRead(MessageBox::Icon::Information, u"Ravlen"_s, prompt);
        QVERIFY(seen.appeared);
        QCOMPARE(seen.title, u"Ravlen"_s);
        QCOMPARE(seen.text, prompt);
        QCOMPARE(seen.selected, prompt);
        QCOMPARE(seen.copied, prompt);
        // Selectable by mouse and keyboard only: no editing and no link activation, even for the
        // link row.
        QCOMPARE(seen.interaction, Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QCOMPARE(seen.buttons.size(), 1);
        QVERIFY(seen.hasIcon);

        // The message prints both widths when the box is wider than the screen.
        QVERIFY2(seen.boxWidth <= seen.screenWidth, qPrintable(u"%1 > %2"_s.arg(seen.boxWidth).arg(seen.screenWidth)));
        // Every line is within the visible area: nothing cut at the right, nothing below the bottom
        // unless a scroll bar reaches it.
        QVERIFY(seen.textSize.width() <= seen.viewport.width() + 1);
        // Taller text is allowed only with a visible scroll bar; the +1 allows for rounding
        // between the fractional document size and the integer viewport.
        QVERIFY(seen.scrolls || seen.textSize.height() <= seen.viewport.height() + 1);
        // Short rows must stay on one line and long ones must wrap.
        QCOMPARE(seen.lines > 1, wraps);
    }

    void iconTitleAndOneButton_data()
    {
        QTest::addColumn<MessageBox::Icon>("icon");
        QTest::newRow("none") << MessageBox::Icon::None;
        QTest::newRow("information") << MessageBox::Icon::Information;
        QTest::newRow("warning") << MessageBox::Icon::Warning;
    }
    void iconTitleAndOneButton()
    {
        QFETCH(MessageBox::Icon, icon);
        const SeenBox seen = showAndRead(icon, u"Грешка при отваряне"_s, u"Error displaying file"_s);
        QVERIFY(seen.appeared);
        QCOMPARE(seen.title, u"Грешка при отваряне"_s);
        QCOMPARE(seen.text, u"Error displaying file"_s);
        // An icon is expected exactly when one other than None was asked for.
        QCOMPARE(seen.hasIcon, icon != MessageBox::Icon::None);
        QCOMPARE(seen.buttons.size(), 1);
        // A short prompt takes one line and no scroll bar.
        QVERIFY(!seen.scrolls);
        QCOMPARE(seen.lines, 1);
    }

    // "Error Opening File" and "Error displaying file" carry the failure's description as their title:
    // the box is wide enough for a title bar to show it whole, as far as the screen allows.
    void aDescriptionAsTitleFitsTheTitleBar_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << u"Файлът „/home/ана/Ravlen/Users/Ана/Ана.Dat“ не съществува."_s;
        QTest::newRow("beyond the screen") << repeated(u"много дълго описание "_s, 600);
    }
    void aDescriptionAsTitleFitsTheTitleBar()
    {
        QFETCH(QString, title);
        const SeenBox seen = showAndRead(MessageBox::Icon::None, title, u"Error Opening File"_s);
        QVERIFY(seen.appeared);
        QFont bold = QApplication::font();
        bold.setBold(true);
        // The title's width in the bold application font is the width the box is expected to
        // reach.
        const int needs = QFontMetrics(bold).horizontalAdvance(title);
        // The box must reach that width or the screen width less 200, whichever is smaller; on a
        // 1920 px screen the 600-fold title needs far more, so 1720 px is enough.
        QVERIFY2(seen.boxWidth >= qMin(needs, seen.screenWidth - 200),
                 qPrintable(u"%1 px for a title of %2 px"_s.arg(seen.boxWidth).arg(needs)));
        // Growing for a title never takes the box beyond the screen.
        QVERIFY(seen.boxWidth <= seen.screenWidth);
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
