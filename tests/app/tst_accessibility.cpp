#include "GuiTest.h"
#include "TestFolder.h"
#include "VaultFixture.h"

#include "access/LoginWindow.h"
#include "access/NewUserDialog.h"
#include "app/Appearance.h"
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

namespace {

const QString User = u"Анна"_s;
const QString Master = u"ключ"_s;

QString accessibleText(QWidget* widget, QAccessible::Text kind)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(kind) : u"<no interface>"_s;
}

// The name of the label that a box is tied to, as a screen reader reads it beside the box's own.
QString labelledBy(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    const auto labels = iface ? iface->relations(QAccessible::Label) : decltype(iface->relations()) {};
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

// The controls that the focus visits, from the one that has it, for one press of Tab per control and one more.
QStringList walkTabOrder(QWidget* window, int controls)
{
    QStringList visited {window->focusWidget() ? window->focusWidget()->objectName() : u"<none>"_s};
    for (int i = 0; i < controls; ++i) {
        QWidget* focus = window->focusWidget();
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
        focus = window->focusWidget();
        visited.append(focus ? focus->objectName() : u"<none>"_s);
    }
    return visited;
}

template<typename T>
bool runModal(const std::function<void(QWidget*)>& fn)
{
    bool shown = false;
    whenModal<T>([&](T* window) {
        shown = true;
        const auto closer = qScopeGuard([window] { window->reject(); });
        if (QTest::qWaitForWindowActive(window))
            fn(window);
    });
    T::showModal();
    return shown;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;

    // Opens the named window as the program does (the editor windows over an open vault), hands it to fn
    // while it is active, and closes it again.
    bool withWindow(const QString& name, const std::function<void(QWidget*)>& fn)
    {
        QWidget* base = nullptr;
        if (name == u"LoginWindow"_s || name == u"NewUserDialog"_s) {
            m_folder->addUser(User, sampleVault(Master));
            base = &LoginWindow::instance();
        } else {
            openVault(*m_folder, sampleVault(Master));
            base = &VaultWindow::instance();
        }
        base->show();
        if (!QTest::qWaitForWindowActive(base))
            return false;
        if (name == u"LoginWindow"_s || name == u"VaultWindow"_s) {
            fn(base);
            return true;
        }
        if (name == u"NewUserDialog"_s)
            return runModal<NewUserDialog>(fn);
        if (name == u"EntryEditor"_s)
            return runModal<EntryEditor>(fn);
        if (name == u"MasterPasswordDialog"_s)
            return runModal<MasterPasswordDialog>(fn);
        return runModal<PasswordReveal>(fn);
    }

private slots:
    void initTestCase() { Appearance::apply(); }
    void init() { m_folder = std::make_unique<TestFolder>(); }
    void cleanup()
    {
        discardWindows();
        m_folder.reset();
    }

    void tabOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("LoginWindow") << u"LoginWindow"_s
                                     << QStringList {u"userList"_s,
                                                     u"passwordEdit"_s,
                                                     u"showPasswordCheck"_s,
                                                     u"enterButton"_s,
                                                     u"newUserButton"_s,
                                                     u"closeButton"_s};
        QTest::newRow("NewUserDialog") << u"NewUserDialog"_s
                                       << QStringList {u"nameEdit"_s, u"okButton"_s, u"cancelButton"_s};
        QTest::newRow("VaultWindow") << u"VaultWindow"_s
                                     << QStringList {u"editEntryButton"_s,
                                                     u"saveButton"_s,
                                                     u"closeButton"_s,
                                                     u"copyPasswordButton"_s,
                                                     u"copyUserNameButton"_s,
                                                     u"openLocationButton"_s,
                                                     u"locationList"_s,
                                                     u"userNameEdit"_s,
                                                     u"passwordEdit"_s};
        QTest::newRow("EntryEditor") << u"EntryEditor"_s
                                     << QStringList {u"locationEdit"_s,
                                                     u"userNameEdit"_s,
                                                     u"passwordEdit"_s,
                                                     u"repeatEdit"_s,
                                                     u"hidePasswordCheck"_s,
                                                     u"okButton"_s,
                                                     u"cancelButton"_s};
        QTest::newRow("MasterPasswordDialog") << u"MasterPasswordDialog"_s
                                              << QStringList {u"currentPasswordEdit"_s,
                                                              u"newPasswordEdit"_s,
                                                              u"repeatPasswordEdit"_s,
                                                              u"showPasswordCheck"_s,
                                                              u"changeButton"_s,
                                                              u"cancelButton"_s};
        QTest::newRow("PasswordReveal") << u"PasswordReveal"_s << QStringList {u"masterPasswordEdit"_s, u"okButton"_s};
    }

    // Tab visits every control in the window's order and comes back to the first; each one it visits
    // has a name for a screen reader.
    void tabOrder()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, order);
        QStringList visited;
        QStringList unnamed;
        QVERIFY(withWindow(window, [&](QWidget* w) {
            // The buttons that start disabled are enabled the way a user enables them, keeping the focus.
            if (window == u"LoginWindow"_s)
                QTest::keyClick(w->focusWidget(), Qt::Key_Down);
            if (window == u"NewUserDialog"_s)
                QTest::keyClick(w->focusWidget(), Qt::Key_A);
            visited = walkTabOrder(w, int(order.size()));
            for (const QString& name : std::as_const(order)) {
                if (accessibleText(w->findChild<QWidget*>(name), QAccessible::Name).isEmpty())
                    unnamed.append(name);
            }
        }));
        QCOMPARE(visited, order + QStringList {order.first()});
        QCOMPARE(unnamed, QStringList());
    }

    void names_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        const auto row = [](const QString& window, const QString& control, const QString& name) {
            QTest::addRow("%s %s", qPrintable(window), qPrintable(control)) << window << control << name;
        };
        row(u"LoginWindow"_s, u"userList"_s, u"Потребител"_s);
        row(u"LoginWindow"_s, u"passwordEdit"_s, u"Парола"_s);
        row(u"LoginWindow"_s, u"showPasswordCheck"_s, u"Показвай какво пиша"_s);
        row(u"LoginWindow"_s, u"enterButton"_s, u"Влез"_s);
        row(u"LoginWindow"_s, u"newUserButton"_s, u"Нов"_s);
        row(u"LoginWindow"_s, u"closeButton"_s, u"Затвори"_s);
        row(u"NewUserDialog"_s, u"nameEdit"_s, u"Потребителско име :"_s);
        row(u"NewUserDialog"_s, u"okButton"_s, u"OK"_s);
        row(u"NewUserDialog"_s, u"cancelButton"_s, u"Отказ"_s);
        row(u"VaultWindow"_s, u"locationList"_s, u"Местоположение на акаунта /линк/ :"_s);
        row(u"VaultWindow"_s, u"userNameEdit"_s, u"Потребителско име :"_s);
        row(u"VaultWindow"_s, u"passwordEdit"_s, u"Парола :"_s);
        row(u"VaultWindow"_s, u"openLocationButton"_s, u"Отиди"_s);
        row(u"VaultWindow"_s, u"copyUserNameButton"_s, u"Копирай"_s);
        row(u"VaultWindow"_s, u"copyPasswordButton"_s, u"Копирай"_s);
        row(u"VaultWindow"_s, u"editEntryButton"_s, u"Добави / Редактирай"_s);
        row(u"VaultWindow"_s, u"saveButton"_s, u"Запиши"_s);
        row(u"VaultWindow"_s, u"closeButton"_s, u"Затвори"_s);
        row(u"EntryEditor"_s, u"locationEdit"_s, u"Местоположение на акаунта /линк/ :"_s);
        row(u"EntryEditor"_s, u"userNameEdit"_s, u"Потребителско име :"_s);
        row(u"EntryEditor"_s, u"passwordEdit"_s, u"Парола :"_s);
        row(u"EntryEditor"_s, u"repeatEdit"_s, u"Повтори паролата :"_s);
        row(u"EntryEditor"_s, u"hidePasswordCheck"_s, u"Скрий паролата"_s);
        row(u"EntryEditor"_s, u"okButton"_s, u"Ok"_s);
        row(u"EntryEditor"_s, u"cancelButton"_s, u"Отказ"_s);
        row(u"MasterPasswordDialog"_s, u"currentPasswordEdit"_s, u"Въведи текуща парола :"_s);
        row(u"MasterPasswordDialog"_s, u"newPasswordEdit"_s, u"Нова парола :"_s);
        row(u"MasterPasswordDialog"_s, u"repeatPasswordEdit"_s, u"Повтори новата парола :"_s);
        row(u"MasterPasswordDialog"_s, u"showPasswordCheck"_s, u"Показвай какво пиша"_s);
        row(u"MasterPasswordDialog"_s, u"changeButton"_s, u"Промени"_s);
        row(u"MasterPasswordDialog"_s, u"cancelButton"_s, u"Отказ"_s);
        row(u"PasswordReveal"_s, u"masterPasswordEdit"_s, u"Текуща парола"_s);
        row(u"PasswordReveal"_s, u"okButton"_s, u"Ok"_s);
    }

    // A box tied to a label is named after it and keeps the label's caption as it was: tying the two adds
    // no access key. A drop-down list is named by its selected item on some platforms; the label it is tied
    // to names it there.
    void names()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QString, name);
        QString ownName = u"<not found>"_s;
        QString labelName;
        QStringList captions;
        bool isList = false;
        QVERIFY(withWindow(window, [&](QWidget* w) {
            QWidget* widget = w->findChild<QWidget*>(control);
            if (!widget)
                return;
            isList = qobject_cast<QComboBox*>(widget);
            ownName = accessibleText(widget, QAccessible::Name);
            labelName = labelledBy(widget);
            for (const QLabel* label : w->findChildren<QLabel*>()) {
                if (label->buddy() == widget && !label->text().isEmpty())
                    captions.append(label->text());
            }
        }));
        if (isList) {
            QCOMPARE(labelName, name);
        } else {
            QCOMPARE(ownName, name);
            if (!labelName.isEmpty())
                QCOMPARE(labelName, name);
        }
        for (const QString& caption : std::as_const(captions))
            QCOMPARE(caption, name);
    }

    void maskedBoxesKeepTheirText_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("LoginWindow passwordEdit") << u"LoginWindow"_s << u"passwordEdit"_s;
        QTest::newRow("VaultWindow passwordEdit") << u"VaultWindow"_s << u"passwordEdit"_s;
        QTest::newRow("EntryEditor passwordEdit") << u"EntryEditor"_s << u"passwordEdit"_s;
        QTest::newRow("EntryEditor repeatEdit") << u"EntryEditor"_s << u"repeatEdit"_s;
        QTest::newRow("MasterPasswordDialog currentPasswordEdit")
            << u"MasterPasswordDialog"_s << u"currentPasswordEdit"_s;
        QTest::newRow("MasterPasswordDialog newPasswordEdit") << u"MasterPasswordDialog"_s << u"newPasswordEdit"_s;
        QTest::newRow("MasterPasswordDialog repeatPasswordEdit")
            << u"MasterPasswordDialog"_s << u"repeatPasswordEdit"_s;
        QTest::newRow("PasswordReveal masterPasswordEdit") << u"PasswordReveal"_s << u"masterPasswordEdit"_s;
    }

    // A screen reader learns how long a masked text is, never what it says.
    void maskedBoxesKeepTheirText()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        const QString secret = u"тайна-1"_s;
        QLineEdit::EchoMode mode = QLineEdit::Normal;
        QStringList exposed;
        QVERIFY(withWindow(window, [&](QWidget* w) {
            auto* box = w->findChild<QLineEdit*>(control);
            if (!box)
                return;
            mode = box->echoMode();
            box->setText(secret);
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
            exposed << iface->text(QAccessible::Name) << iface->text(QAccessible::Value)
                    << iface->text(QAccessible::Description);
            if (QAccessibleTextInterface* text = iface->textInterface()) {
                int start = 0;
                int end = 0;
                exposed << text->text(0, text->characterCount())
                        << text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
            }
        }));
        QCOMPARE(mode, QLineEdit::Password);
        QVERIFY(!exposed.isEmpty());
        for (const QString& text : std::as_const(exposed))
            QVERIFY2(!text.contains(u"тайна"_s), qPrintable(text));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
