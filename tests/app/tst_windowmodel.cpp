#include "app/Form.h"
#include "app/StateCell.h"
#include "app/WindowRegistry.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// A window that counts what happens to it.
class ProbeWindow : public QWidget, public Form<ProbeWindow>
{
public:
    static inline int loads = 0;
    static inline int unloads = 0;
    bool refuseUnload = false;
    QString value = u"design"_s;

private:
    friend class Form<ProbeWindow>;
    void formLoad() { ++loads; }
    bool formUnload()
    {
        ++unloads;
        return !refuseUnload;
    }
};

class ProbeDialog : public QDialog, public Form<ProbeDialog>
{
public:
    void reject() override { unload(); }

private:
    friend class Form<ProbeDialog>;
    void formLoad() { }
};

} // namespace

class TestWindowModel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ProbeWindow::loads = 0;
        ProbeWindow::unloads = 0;
    }
    void cleanup() { WindowRegistry::instance().discardAll(); }

    void stateCellRunsItsHandlerOnlyOnChange_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<int>("runs");
        QTest::newRow("same text") << u"1"_s << u"1"_s << 0;
        QTest::newRow("different text") << u"0"_s << u"1"_s << 1;
        QTest::newRow("to empty") << u"2"_s << QString() << 1;
        QTest::newRow("empty stays empty") << QString() << u""_s << 0;
    }
    void stateCellRunsItsHandlerOnlyOnChange()
    {
        QFETCH(QString, start);
        QFETCH(QString, assigned);
        QFETCH(int, runs);
        StateCell cell(start);
        int seen = 0;
        QString textInside;
        connect(&cell, &StateCell::changed, this, [&] {
            ++seen;
            textInside = cell.text();
        });
        cell.setText(assigned);
        // The handler has run inside the assignment, before the next statement.
        QCOMPARE(seen, runs);
        if (runs)
            QCOMPARE(textInside, assigned);
    }

    void referringLoadsOnceWithoutShowing()
    {
        QVERIFY(!ProbeWindow::isLoaded());
        ProbeWindow& first = ProbeWindow::get();
        ProbeWindow& again = ProbeWindow::get();
        QCOMPARE(&first, &again);
        QCOMPARE(ProbeWindow::loads, 1);
        QVERIFY(!first.isVisible());
        QCOMPARE(WindowRegistry::instance().count(), 1);
    }

    void unloadDiscardsStateAndNextReferenceStartsAfresh()
    {
        ProbeWindow::get().value = u"changed"_s;
        QVERIFY(ProbeWindow::get().unload());
        QVERIFY(!ProbeWindow::isLoaded());
        QCOMPARE(ProbeWindow::unloads, 1);
        QCOMPARE(ProbeWindow::get().value, u"design"_s);
        QCOMPARE(ProbeWindow::loads, 2);
    }

    void unloadHandlerCanRefuse()
    {
        ProbeWindow& window = ProbeWindow::get();
        window.refuseUnload = true;
        QVERIFY(!window.unload());
        QVERIFY(ProbeWindow::isLoaded());
        QCOMPARE(&ProbeWindow::get(), &window);
    }

    void lastUnloadEndsTheProgram()
    {
        QSignalSpy ended(&WindowRegistry::instance(), &WindowRegistry::lastWindowUnloaded);
        ProbeWindow::get();
        ProbeDialog::get();
        QVERIFY(ProbeWindow::get().unload());
        QCOMPARE(ended.count(), 0);
        QVERIFY(ProbeDialog::get().unload());
        QCOMPARE(ended.count(), 1);
    }

    void windowsOpenCentredOnTheScreen()
    {
        ProbeWindow& window = ProbeWindow::get();
        window.setFixedSize(258, 196);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area = window.screen()->availableGeometry();
        QVERIFY(qAbs(window.geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(window.geometry().center().y() - area.center().y()) <= 1);
    }

    void modalShowWaitsUntilUnloaded()
    {
        QStringList order;
        QTimer::singleShot(0, this, [&] {
            order << u"inside"_s;
            QVERIFY(ProbeDialog::isLoaded());
            QVERIFY(ProbeDialog::get().isVisible());
            ProbeDialog::get().reject();
        });
        ProbeDialog::showModal();
        order << u"after"_s;
        QCOMPARE(order, (QStringList {u"inside"_s, u"after"_s}));
        QVERIFY(!ProbeDialog::isLoaded());
    }
};

QTEST_MAIN(TestWindowModel)
#include "tst_windowmodel.moc"
