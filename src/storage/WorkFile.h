#pragma once

#include "AppFolder.h"
#include "VaultText.h"

#include <QByteArray>
#include <QString>

// Data1.dat: the plain vault while a vault is open, else a marker ("0" or "1") as one quoted field.
namespace WorkFile {

bool writeText(const AppFolder& folder, const QByteArray& text, QString* error);
bool writeVault(const AppFolder& folder, const VaultText& vault, QString* error);
bool writeMarker(const AppFolder& folder, const QString& marker, QString* error);

bool readText(const AppFolder& folder, QByteArray* text, QString* error);
bool readVault(const AppFolder& folder, VaultText* vault, QString* error);

} // namespace WorkFile
