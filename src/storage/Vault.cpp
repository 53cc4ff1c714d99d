#include "Vault.h"

#include "Cp1251.h"
#include "Failure.h"
#include "MemoryWipe.h"
#include "TextFile.h"
#include "VaultCodec.h"

using namespace Qt::StringLiterals;

Vault::Reading Vault::decode(const QByteArray& content, Source source, int offset, Vault* vault, QString* error)
{
    QByteArray text = VaultCodec::withoutLineEndResidue(
        source == Source::VaultFile ? VaultCodec::decodeFileContent(content, offset) : content, offset);
    Reading reading = Reading::Empty;
    Vault parsed;
    if (text.isEmpty()) {
        fail(error, u"трезорът е празен"_s);
    } else if (!parse(text, &parsed, error)) {
        reading = Reading::Incomplete;
    } else {
        // Counting fields alone does not prove the offset right: under some wrong offsets the line ends
        // land on other line ends and the garbage still splits into 61 fields.
        QByteArray again = parsed.serialize();
        reading = again == text ? Reading::AsWritten : Reading::Whole;
        MemoryWipe::release(again);
    }
    MemoryWipe::release(text);
    if (isWhole(reading) && vault) {
        vault->wipe();
        *vault = std::move(parsed);
    }
    parsed.wipe();
    return reading;
}

bool Vault::parse(const QByteArray& text, Vault* vault, QString* error)
{
    FieldReader reader(text);
    std::array<QString, FieldCount> fields;
    for (int i = 0; i < FieldCount; ++i) {
        if (!reader.readField(&fields[i])) {
            // A half-read vault written back would lose the slots that were not read.
            for (QString& field : fields)
                MemoryWipe::release(field);
            return fail(error, u"трезорът е непълен (липсва част от местата му)"_s);
        }
    }
    Vault result;
    result.masterPassword = std::move(fields[0]);
    for (int s = 0; s < SlotCount; ++s) {
        Slot& slot = result.slotList[s];
        slot.location = std::move(fields[1 + 3 * s]);
        slot.userName = std::move(fields[2 + 3 * s]);
        slot.password = std::move(fields[3 + 3 * s]);
    }
    *vault = std::move(result);
    return true;
}

QByteArray Vault::serialize() const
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

bool Vault::matchesMasterPassword(const QString& typed) const
{
    QString composed = Cp1251::normalized(typed);
    const bool matches = composed == masterPassword;
    // A copy shared with what was typed (ASCII text) is left alone by the wipe.
    MemoryWipe::release(composed);
    return matches;
}

void Vault::wipe()
{
    MemoryWipe::release(masterPassword);
    for (Slot& slot : slotList) {
        MemoryWipe::release(slot.location);
        MemoryWipe::release(slot.userName);
        MemoryWipe::release(slot.password);
    }
}
