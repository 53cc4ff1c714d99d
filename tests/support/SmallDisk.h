#pragma once

#include <QByteArray>
#include <QString>

// A small tmpfs of the test's own, so that "disk full" is a real ENOSPC. Needs mount rights (root).
class SmallDisk
{
public:
    SmallDisk(const QString& path, const char* size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    bool setReadOnly(bool readOnly);
    const QString& why() const { return m_why; }

private:
    QByteArray m_path;
    bool m_mounted = false;
    QString m_why;
};

// Fills the disk of the folder until only `room` bytes are free, with a file named "ballast" (a test failure
// when it cannot).
void fillDiskLeaving(const QString& folder, qsizetype room);
