#pragma once

#include <QString>

class QWidget;

// A vault that a run which was never closed left in the work file is offered back to its vault file, at
// the start and again before the login opens a vault; a vault set aside earlier is offered back to its
// user.
namespace VaultRecovery {

// Puts back, after asking, a vault that an earlier run left in the work file; one that cannot go back at
// once ("Не сега", a vault file that cannot be written, no owner that vouches for it) is set aside into a
// file of its own (*setAsideNow), so that the work file is free. Returns false when the work file still
// cannot be used (another account's, unreadable, or the vault could not be moved); the user has been told.
bool offerUnclosedVault(QWidget* parent = nullptr, QString* setAsideNow = nullptr);
// Offers back the newest vault set aside for the user, other than the one just set aside.
void offerSetAsideVaults(QWidget* parent, const QString& user, const QString& except = {});

} // namespace VaultRecovery
