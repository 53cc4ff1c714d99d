/*
 * Converts between the stored text and a VaultText: parse reads exactly FieldCount fields with
 * FieldReader, the master password first and then three per slot, serialize writes them back in
 * that same order with FieldWriter, and wipe hands each string to MemoryWipe.
 */
#include "VaultText.h"

#include "MemoryWipe.h"
#include "TextFile.h"

using namespace Qt::StringLiterals;

bool VaultText::parse(const QByteArray& text, VaultText* vault, QString* error)
{
    FieldReader reader(text);
    std::array<QString, FieldCount> fields;
    for (int i = 0; i < FieldCount; ++i) {
        if (!reader.readField(&fields[i])) {
            // A half-read vault written back would lose the slots that were not read.
            if (error)
                *error = u"трезорът е непълен (липсва част от местата му)"_s;
            return false;
        }
    }
    // Built apart and moved in only after every field was read, so a failed parse leaves *vault as
    // it was.
    VaultText result;
    result.masterPassword = fields[0];
    for (int s = 0; s < SlotCount; ++s) {
        Slot& slot = result.slotList[s];
        // Slot s takes fields 1+3s to 3+3s: slot 0 gets fields 1 to 3, and slot 19 gets 58 to 60.
        slot.location = fields[1 + 3 * s];
        slot.userName = fields[2 + 3 * s];
        slot.password = fields[3 + 3 * s];
    }
    *vault = std::move(result);
    return true;
}

QByteArray VaultText::serialize() const
{
    FieldWriter writer;
    writer.writeField(masterPassword);
    for (const Slot& slot : slotList) {
        writer.writeField(slot.location);
        writer.writeField(slot.userName);
        writer.writeField(slot.password);
    }
    return writer.data();
}

void VaultText::wipe()
{
    MemoryWipe::release(masterPassword);
    for (Slot& slot : slotList) {
        MemoryWipe::release(slot.location);
        MemoryWipe::release(slot.userName);
        MemoryWipe::release(slot.password);
    }
}
