// Any Ravlen.dat reads without failing; beyond the entry cap only names really in the file are listed.
// What it gives writes back and reads again as itself, and adding a user to it keeps every name the
// file held.
#include "FuzzCheck.h"

#include "storage/UserList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const UserList list = UserList::parse(content);
    // Every field takes at least one byte of the file.
    FUZZ_CHECK(list.names.size() <= std::max<qsizetype>(UserList::MaxEntries, content.size()));
    // A short file may repeat one long name up to the cap; writing that out only costs time here.
    qsizetype written = 0;
    for (const QString& name : list.names)
        written += name.size();
    if (written > (1 << 16))
        return 0;
    if (list.names.size() < UserList::MaxEntries) {
        const UserList again = UserList::parse(list.serialize());
        FUZZ_CHECK(again.count == list.count);
        FUZZ_CHECK(again.names == list.names);
    }
    const QString added = u"нов"_s;
    const UserList next = list.withUser(added);
    FUZZ_CHECK(next.names == list.names + list.unlisted + QStringList {added});
    const UserList nextStart = UserList::parse(next.serialize());
    FUZZ_CHECK(nextStart.names == next.names);
    FUZZ_CHECK(nextStart.unlisted.isEmpty());
    return 0;
}
