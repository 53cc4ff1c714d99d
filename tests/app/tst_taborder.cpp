#include "EntryEditorDriver.h"
#include "EveryWindow.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "MasterPasswordDialogDriver.h"
#include "NewUserDialogDriver.h"
#include "PasswordRevealDriver.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "editor/EntryEditor.h"
#include "editor/MasterPasswordDialog.h"
#include "editor/PasswordReveal.h"
#include "editor/VaultWindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace EveryWindow;

namespace {

// The controls that the focus visits, from the one that has it, for one press of Tab per control and one more.
QList<QWidget*> walkTabOrder(QWidget* window, qsizetype controls)
{
    QList<QWidget*> visited {window->focusWidget()};
    for (qsizetype i = 0; i < controls; ++i) {
        QWidget* focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
        visited.append(window->focusWidget());
    }
    return visited;
}

} // namespace

// The tab order of every window.
class TestTabOrder : public WindowSuite
{
    Q_OBJECT

    bool withWindow(const QString& name, const std::function<void(QWidget*)>& fn)
    {
        return EveryWindow::withWindow(*m_folder, name, fn);
    }

private slots:
    void tabOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<TabOrderOf>("order");
        QTest::newRow("LoginWindow") << u"LoginWindow"_s << tabOrderOf(LoginDriver::tabOrder);
        QTest::newRow("NewUserDialog") << u"NewUserDialog"_s << tabOrderOf(NewUserDialogDriver::tabOrder);
        QTest::newRow("VaultWindow") << u"VaultWindow"_s << tabOrderOf(VaultWindowDriver::tabOrder);
        QTest::newRow("EntryEditor") << u"EntryEditor"_s << tabOrderOf(EntryEditorDriver::tabOrder);
        QTest::newRow("MasterPasswordDialog")
            << u"MasterPasswordDialog"_s << tabOrderOf(MasterPasswordDialogDriver::tabOrder);
        QTest::newRow("PasswordReveal") << u"PasswordReveal"_s << tabOrderOf(PasswordRevealDriver::tabOrder);
    }

    // Tab visits every control in the window's order and comes back to the first; each one it visits
    // has a name for a screen reader.
    void tabOrder()
    {
        QFETCH(QString, window);
        QFETCH(TabOrderOf, order);
        // Names, not the controls: a dialog and its controls are gone once it has closed.
        QStringList expected;
        QStringList visited;
        QStringList unnamed;
        QVERIFY(withWindow(window, [&](QWidget* w) {
            // The buttons that start disabled are enabled the way a user enables them, keeping the focus.
            if (window == u"LoginWindow"_s)
                QTest::keyClick(w->focusWidget(), Qt::Key_Down);
            if (window == u"NewUserDialog"_s)
                QTest::keyClick(w->focusWidget(), Qt::Key_A);
            const QList<QWidget*> controls = order(w);
            expected = objectNames(controls);
            visited = objectNames(walkTabOrder(w, controls.size()));
            for (QWidget* control : controls) {
                if (accessibleText(control, QAccessible::Name).isEmpty())
                    unnamed.append(objectNames({control}));
            }
        }));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(visited, expected + QStringList {expected.first()});
        QCOMPARE(unnamed, QStringList());
    }
};

QTEST_MAIN(TestTabOrder)
#include "tst_taborder.moc"
