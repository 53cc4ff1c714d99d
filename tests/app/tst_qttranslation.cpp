#include "GuiTest.h"
#include "TestFolder.h"

#include "LoginDriver.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "app/QtTranslation.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The texts of the menu a right click on the text box opens, as the user sees it.
QStringList contextMenuTexts(QLineEdit* edit)
{
    edit->setFocus();
    const QPoint inside = edit->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, inside, edit->mapToGlobal(inside));
    QCoreApplication::sendEvent(edit, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return {};
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        // The shortcut after the tab ("Ctrl+Z") is the keyboard's, not a word.
        if (!action->isSeparator())
            texts.append(action->text().section(u'\t', 0, 0));
    }
    menu->close();
    return texts;
}

} // namespace

// Qt's own texts are Bulgarian like the rest of the program, whatever the system's language.
class TestQtTranslation : public WindowSuite
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WindowSuite::initTestCase();
        // As a system set to English would have it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(QtTranslation::install(*qApp), "Qt's Bulgarian catalogue (qtbase_bg.qm) was not found");
    }

    void textBoxMenuIsBulgarian_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("login password") << u"login"_s;
        QTest::newRow("data window password") << u"vault"_s;
    }

    void textBoxMenuIsBulgarian()
    {
        QFETCH(QString, window);
        TestFolder& folder = *m_folder;
        QLineEdit* edit = nullptr;
        if (window == u"login"_s) {
            LoginWindow::instance().show();
            edit = LoginDriver::passwordEdit();
        } else {
            if (!openVault(folder, sampleVault(u"x"_s)))
                return;
            edit = VaultWindowDriver::passwordEdit();
        }
        QVERIFY(edit);
        QVERIFY(QTest::qWaitForWindowExposed(edit->window()));
        edit->setText(u"пример"_s);

        const QStringList texts = contextMenuTexts(edit);
        QVERIFY2(texts.size() >= 2, qPrintable(texts.join(u" | "_s)));
        static const QRegularExpression cyrillic(u"\\p{Cyrillic}"_s);
        static const QRegularExpression latinWord(u"[A-Za-z]{3,}"_s);
        for (const QString& text : texts) {
            QVERIFY2(text.contains(cyrillic), qPrintable(text));
            QVERIFY2(!text.contains(latinWord), qPrintable(text));
        }
        QVERIFY(!texts.contains(u"Select All"_s));
        QVERIFY(texts.contains(QCoreApplication::translate("QLineEdit", "Select All")));
    }
};

QTEST_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
