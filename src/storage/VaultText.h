#pragma once

#include <QByteArray>
#include <QString>

#include <array>

struct Slot
{
    QString location;
    QString userName;
    QString password;

    bool operator==(const Slot&) const = default;
};

// The plain vault: the master password and twenty slots, stored as 61 quoted fields, one a line.
struct VaultText
{
    static constexpr int SlotCount = 20;
    static constexpr int FieldCount = 1 + 3 * SlotCount;

    QString masterPassword;
    // Not named "slots": Qt defines that word as a macro.
    std::array<Slot, SlotCount> slotList;

    bool operator==(const VaultText&) const = default;

    // Fails with a clear error when the text holds fewer than 61 fields; anything after field 61
    // is not looked at.
    static bool parse(const QByteArray& text, VaultText* vault, QString* error);
    QByteArray serialize() const;

    // Overwrites every text this vault alone holds and empties it, so that its secrets do not stay behind
    // in freed memory.
    void wipe();
};
