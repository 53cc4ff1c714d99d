#pragma once

class QFile;

// The part of the work file's handling that each system does its own way (WorkFilePosix.cpp,
// WorkFileWindows.cpp); isPrivateRegularFile() of WorkFile.h is the other.
namespace WorkFile {

// Pushes what was written to the open file onto the disk, as far as the system allows.
void syncToDisk(QFile& file);

} // namespace WorkFile
