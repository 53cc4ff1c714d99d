#include "VaultFixture.h"

#include "access/LoginWindow.h"
#include "editor/VaultWindow.h"

#include <QTest>

using namespace Qt::StringLiterals;

const QString VaultUser = u"Иван"_s;

void openVault(TestFolder& folder, const VaultText& vault)
{
    folder.writeWorkVault(vault);
    VaultWindow& window = VaultWindow::instance();
    window.show();
    window.setVaultFile(folder.folder().vaultFile(VaultUser), &LoginWindow::closeVault);
    if (!QTest::qWaitForWindowExposed(&window))
        qWarning("the vault window did not appear");
}
