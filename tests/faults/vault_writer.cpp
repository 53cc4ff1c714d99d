// Helper of tst_killedwriter: saves two vaults in turn, without end, the way the program saves them,
// until it is killed.
//   vault_writer vault <file>   the scrambled vault file (VaultCodec::encodeFile)
//   vault_writer work <folder>  the work file of that application folder (WorkFile::writeText)
// Prints "ready" once the first save is about to start, and "saved" after each save.
#include "KillTrialVaults.h"

#include "storage/Settings.h"
#include "storage/VaultCodec.h"
#include "storage/WorkFile.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc != 3 || (std::strcmp(argv[1], "vault") != 0 && std::strcmp(argv[1], "work") != 0)) {
        std::fprintf(stderr, "usage: %s vault|work <path>\n", argv[0]);
        return 2;
    }
    const bool vaultFile = std::strcmp(argv[1], "vault") == 0;
    const QString path = QString::fromLocal8Bit(argv[2]);
    const Vault vaults[2] = {KillTrialVaults::vault(1), KillTrialVaults::vault(0)};
    const QByteArray texts[2] = {vaults[0].serialize(), vaults[1].serialize()};
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (unsigned round = 0;; ++round) {
        QString error;
        const bool saved = vaultFile ? VaultCodec::encodeFile(path, texts[round % 2], Settings::DefaultOffset, &error)
                                     : WorkFile::writeText(AppFolder(path), texts[round % 2], &error);
        if (!saved) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
    }
}
