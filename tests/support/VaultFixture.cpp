/*
 * Makes a test folder current in the app context and opens the vault window on a vault the way a
 * login does: it writes the vault file, opens a session and waits for the window.
 */
#include "VaultFixture.h"

#include "access/VaultClosing.h"
#include "app/AppContext.h"
#include "editor/VaultWindow.h"
#include "storage/VaultCodec.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

const QString VaultUser = u"Иван"_s;

void useFolder(const TestFolder& folder)
{
    AppContext::set(folder.folder(), Settings {});
}

bool openVault(TestFolder& folder, const Vault& vault)
{
    const QString vaultFile = folder.folder().vaultFile(VaultUser);
    QString reason;
    // If the file already exists, it is rewritten with the context's offset and the user list is
    // left alone; otherwise the user is added.
    if (!QFileInfo::exists(vaultFile)) {
        folder.addUser(VaultUser, vault);
    } else if (!VaultCodec::encodeFile(vaultFile, vault.serialize(), AppContext::settings().offset, &reason)) {
        QTest::qFail(qPrintable(u"the vault file could not be written: "_s + reason), __FILE__, __LINE__);
        return false;
    }
    // addUser reports through QVERIFY, which returns only from addUser, so its failure is checked
    // here.
    if (QTest::currentTestFailed())
        return false;

    VaultSession session(folder.folder(), AppContext::settings().offset);
    Vault opened;
    if (session.open(VaultUser, vault.masterPassword, &opened, &reason) != VaultSession::Error::None) {
        QTest::qFail(qPrintable(u"the vault did not open: "_s + reason), __FILE__, __LINE__);
        return false;
    }
    VaultWindow& window = VaultWindow::instance();
    window.openVault(std::move(session), opened, &VaultClosing::close);
    if (!QTest::qWaitForWindowExposed(&window)) {
        QTest::qFail("the vault window did not appear", __FILE__, __LINE__);
        return false;
    }
    return true;
}
