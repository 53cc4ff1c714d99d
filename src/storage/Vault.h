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

// A user's vault: the master password and twenty slots. It is stored as 61 quoted fields, one a line:
// scrambled in the user's vault file, plain in the work file while the vault is open.
struct Vault
{
    static constexpr int SlotCount = 20;
    static constexpr int FieldCount = 1 + 3 * SlotCount;

    // Where a stored vault comes from.
    enum class Source {
        VaultFile, // scrambled with the offset, as one line
        WorkFile, // plain; a work file that an older program scrambled back may carry line-end residue
    };

    // What decode() found in a stored vault.
    enum class Reading {
        Empty, // nothing but line ends
        Incomplete, // fewer than 61 fields
        Whole, // 61 fields; what may follow them is not looked at
        AsWritten, // exactly the 61 quoted fields that serialize() writes, and nothing else
    };

    QString masterPassword;
    // Not named "slots": Qt defines that word as a macro.
    std::array<Slot, SlotCount> slotList;

    bool operator==(const Vault&) const = default;

    // The one reading of a stored vault: decoded with the offset, the residue of the line ends that the
    // scrambling leaves dropped, then parsed. *vault is set only when the reading is whole; otherwise
    // *error says why (when given). Every buffer of plain text made on the way is overwritten.
    static Reading decode(const QByteArray& content, Source source, int offset, Vault* vault, QString* error);
    static bool isWhole(Reading reading) { return reading == Reading::Whole || reading == Reading::AsWritten; }

    // The vault text itself: fails with a clear error when it holds fewer than 61 fields; anything after
    // field 61 is not looked at.
    static bool parse(const QByteArray& text, Vault* vault, QString* error);
    QByteArray serialize() const;

    // Whether a typed password is the master password: the same characters, letter case included, in the
    // composed form in which every stored text is kept.
    bool matchesMasterPassword(const QString& typed) const;

    // Overwrites every text this vault alone holds and empties it, so that its secrets do not stay behind
    // in freed memory.
    void wipe();
};
