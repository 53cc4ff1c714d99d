#pragma once

#include "storage/Vault.h"

// The two vaults that the killed writer saves in turn: large enough that a save takes a while, so
// that the kills land in every stage of it, and different in every field.
namespace KillTrialVaults {

inline Vault vault(int which)
{
    const QChar fill(char16_t(which == 0 ? u'ж' : u'я'));
    Vault vault;
    vault.masterPassword = QString(16, fill);
    for (int s = 0; s < Vault::SlotCount; ++s) {
        Slot& slot = vault.slotList[s];
        slot.location = QString(4096, fill);
        slot.userName = QString(2048, fill) + QString::number(s);
        slot.password = QString(8192, fill) + QString::number(which);
    }
    return vault;
}

} // namespace KillTrialVaults
