#include "../editor/EntryEditorDriver.h"
#include "../editor/VaultWindowDriver.h"
#include "ClosingWays.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "TestFolder.h"

#include "access/LoginWindow.h"
#include "access/VaultClosing.h"
#include "app/Appearance.h"
#include "app/WindowRegistry.h"
#include "editor/VaultWindow.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/VaultSession.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LoginDriver;
using namespace ClosingWays;

namespace {

// Counts every time a login window is shown, to prove the closing sequence never shows one.
class LoginShowCounter : public QObject
{
public:
    LoginShowCounter() { qApp->installEventFilter(this); }
    ~LoginShowCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<LoginWindow*>(watched))
            ++count;
        return false;
    }
};

} // namespace

class TestClosing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Appearance::apply(); }
    void cleanup() { discardWindows(); }

    void closingPutsTheWorkFileBackAndWipesIt_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("Затвори button") << Way::Button;
        QTest::newRow("Затвори menu item") << Way::Menu;
        QTest::newRow("close box") << Way::CloseBox;
    }

    void closingPutsTheWorkFileBackAndWipesIt()
    {
        QFETCH(Way, way);
        TestFolder folder;
        folder.addUser(User, sampleVault(u"pw"_s));
        MessageLog log;
        logIn(User, u"pw"_s);
        QVERIFY(VaultWindow::isLoaded());

        // What the vault file gets is the work file as last saved, whatever the window shows since.
        Vault saved = sampleVault(u"pw"_s);
        saved.slotList[19] = {u"я.example"_s, u"потребител"_s, u"парола \"я\", с кавички"_s};
        VaultWindowDriver::pick(20);
        VaultWindow::instance().replaceSelectedEntry(saved.slotList[19]);
        QTest::mouseClick(VaultWindowDriver::saveButton(), Qt::LeftButton);
        VaultWindow::instance().replaceSelectedEntry({u"unsaved"_s, u"unsaved"_s, u"unsaved"_s});
        const QByteArray workText = folder.workFileBytes();
        QCOMPARE(workText, saved.serialize());
        QSignalSpy ended(&WindowRegistry::instance(), &WindowRegistry::lastWindowUnloaded);
        LoginShowCounter shows;

        closeDataWindow(way);

        QVERIFY(!VaultWindow::isLoaded());
        QVERIFY(VaultClosing::current() && VaultClosing::current()->isWaiting());
        QVERIFY(!LoginWindow::isLoaded());
        QCOMPARE(WindowRegistry::instance().count(), 1); // the closing keeps the program alive
        QCOMPARE(folder.workFileBytes(), workText); // wiped only when the timer fires
        QCOMPARE(folder.readFile(folder.folder().vaultFile(User)),
                 VaultCodec::encodeFileContent(workText, Settings::DefaultOffset));
        QCOMPARE(folder.decodeVaultFile(User), saved);

        QTRY_VERIFY_WITH_TIMEOUT(!VaultClosing::current(), 10000);
        QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
        QCOMPARE(WindowRegistry::instance().count(), 0);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(shows.count, 0);
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
    }

    // A login and a close with nothing changed leave the vault file as it was, byte for byte, however
    // often, whatever the master password and however the window is closed.
    void unchangedVaultStaysTheSameOverSessions_data()
    {
        QTest::addColumn<QString>("master");
        QTest::addColumn<Way>("way");
        const QList<std::pair<const char*, QString>> masters {
            {"empty", QString()}, {"plain", u"Tajna123"_s}, {"with я", u"моя"_s}, {"with a quote", u"a\"b"_s}};
        const QList<std::pair<const char*, Way>> ways {
            {"button", Way::Button}, {"menu", Way::Menu}, {"close box", Way::CloseBox}};
        for (const auto& [masterName, master] : masters) {
            for (const auto& [wayName, way] : ways)
                QTest::addRow("%s, %s", masterName, wayName) << master << way;
        }
    }
    void unchangedVaultStaysTheSameOverSessions()
    {
        QFETCH(QString, master);
        QFETCH(Way, way);
        TestFolder folder;
        Vault vault;
        vault.masterPassword = master;
        folder.addUser(User, vault);
        const QByteArray before = folder.readFile(folder.folder().vaultFile(User));
        MessageLog log;
        for (int session = 1; session <= 3; ++session) {
            // The template's empty first slot opens the entry editor at every login.
            whenModal<EntryEditor>([](EntryEditor* editor) {
                QTest::mouseClick(EntryEditorDriver::cancelButton(editor), Qt::LeftButton);
            });
            logIn(User, master);
            QVERIFY(VaultWindow::isLoaded());
            closeDataWindow(way);
            QVERIFY(!VaultWindow::isLoaded());
            QVERIFY(VaultClosing::current());
            VaultClosing::current()->finishNow();
            QCOMPARE(folder.readFile(folder.folder().vaultFile(User)), before);
            QCOMPARE(folder.workFileBytes(), TestFolder::marker(u"1"_s));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QVERIFY2(log.isEmpty(), qPrintable(log.prompts().join(u" | "_s)));
    }
};

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
