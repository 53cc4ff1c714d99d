#pragma once

#include "storage/AppFolder.h"

#include <QString>
#include <QTemporaryDir>

// An application folder with one user, the work file, the list and the template, as a start finds it.
struct AppFolderWithUser
{
    static inline const QString User = QStringLiteral("Иван");

    QTemporaryDir dir;
    AppFolder folder {dir.path()};

    AppFolderWithUser();

    // Where a cut-short write leaves its temporary file, and what it may hold there: each file the
    // program writes, at the sizes real ones have (the 5-byte marker, a one-name list, a 246-byte template
    // vault, a full vault) and a large one. The columns "target" (relative to the application folder) and
    // "content".
    static void addLeftovers();
    // The column "kind", and names beside a data file that only look like a leftover's. The suites add
    // the entries of their own system after them.
    static void addLookalikeNames();
};
