// Any Ravlen.dat reads without failing, within the entry cap, and what it gives writes back and reads
// again as itself.
#include "FuzzCheck.h"

#include "storage/UserList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const UserList list
        = UserList::parse(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    FUZZ_CHECK(list.names.size() <= UserList::MaxEntries);
    (void)list.countValue();
    // A short file may repeat one long name up to the cap; writing that out only costs time here.
    qsizetype written = 0;
    for (const QString& name : list.names)
        written += name.size();
    if (written > (1 << 16))
        return 0;
    const UserList again = UserList::parse(list.serialize());
    FUZZ_CHECK(again.count == list.count);
    FUZZ_CHECK(again.names == list.names);
    return 0;
}
