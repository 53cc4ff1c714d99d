#include "VaultFixture.h"

#include "access/VaultClosing.h"
#include "app/AppContext.h"
#include "editor/VaultWindow.h"
#include "storage/VaultCodec.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

const QString VaultUser = u"Иван"_s;

void openVault(TestFolder& folder, const Vault& vault)
{
    const QString vaultFile = folder.folder().vaultFile(VaultUser);
    if (QFileInfo::exists(vaultFile))
        VaultCodec::encodeFile(vaultFile, vault.serialize(), AppContext::settings().offset, nullptr);
    else
        folder.addUser(VaultUser, vault);

    VaultSession session(folder.folder(), AppContext::settings().offset);
    Vault opened;
    QString reason;
    if (session.open(VaultUser, vault.masterPassword, &opened, &reason) != VaultSession::Error::None)
        qWarning("the vault did not open: %s", qPrintable(reason));
    VaultWindow& window = VaultWindow::instance();
    window.openVault(std::move(session), opened, &VaultClosing::close);
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the vault window did not appear");
}
