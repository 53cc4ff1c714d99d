/*
 * Decides what happens to a vault left in the work file. A VaultSession adopts the work file and
 * names its owner. A vault without an owner is set aside into a named file. Any other error is
 * shown and returns false. With an owner, a sealed vault is unlocked by password, and an open one
 * needs a "Върни" answer. A successful close is followed by a wipe. In every other case the vault
 * is set aside, and a file that lands outside the owner's folder is reported as unclaimed.
 * offerSetAsideVaults offers one earlier set-aside vault at a time.
 */
#include "VaultRecovery.h"

#include "UnclosedSealedDialog.h"
#include "app/AppContext.h"
#include "app/MessageBox.h"
#include "app/WhileDrawn.h"
#include "storage/MemoryWipe.h"
#include "storage/SetAsideVault.h"
#include "storage/VaultSession.h"

#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// A vault in the work file that cannot go back to anyone: moved out of the way and named, so that every
// user can log in and the user whose vault it is can claim it.
void showUnclaimed(QWidget* parent, const QString& path, const QString& why)
{
    // The message shows only the file's name, since the file sits in the program's folder.
    MessageBox::warning(
        parent,
        u"Във файла Data1.dat имаше незатворен трезор, който Ravlen не може да върне на никого. %1\n\n"
        u"Нищо не е загубено: трезорът е преместен във файла „%2“ в папката на Ravlen и всички потребители могат "
        u"да влизат. Ако трезорът е Ваш, преместете този файл в своята папка в папката Users; при следващото Ви "
        u"влизане Ravlen ще предложи да го върне."_s.arg(why, QFileInfo(path).fileName()));
}

void setAsideUnclaimed(QWidget* parent, VaultSession& session, const QString& why, QString* setAsideNow)
{
    QString path;
    QString reason;
    // On failure the vault stays in the work file, and *setAsideNow is left unchanged.
    if (session.setAside(&path, &reason) != VaultSession::Error::None) {
        MessageBox::warning(parent,
                            u"Във файла Data1.dat има незатворен трезор, който не може да бъде преместен. %1\n\n"
                            u"Нищо не е загубено: той остава там. Освободете място на диска или разрешете записа "
                            u"в папката на Ravlen и стартирайте Ravlen отново."_s.arg(reason));
        return;
    }
    // setAsideNow may be null when the caller does not need the path.
    if (setAsideNow)
        *setAsideNow = path;
    showUnclaimed(parent, path, why);
}

// Asks for the master password of a sealed vault left in the work file until it is right; false when the
// user leaves it for later (Escape), and it is then set aside like any other.
bool unlockSealed(QWidget* parent, VaultSession& session, const QString& user)
{
    // Only WrongPassword asks again. Escape or any other error returns false, so the caller sets
    // the vault aside.
    for (;;) {
        QString password;
        if (!UnclosedSealedDialog::askPassword(parent, user, &password))
            return false;
        QString reason;
        VaultSession::Error error {};
        // error and reason are captured by reference, so unlock's results are read after the call.
        runWhileDrawn([&] { error = session.unlock(password, &reason); });
        // The password is released right after the attempt, whatever its outcome.
        MemoryWipe::release(password);
        if (error == VaultSession::Error::None)
            return true;
        if (error != VaultSession::Error::WrongPassword) {
            MessageBox::warning(parent, reason);
            return false;
        }
        MessageBox::warning(parent, u"Грешна парола"_s);
    }
}

} // namespace

namespace VaultRecovery {

bool offerUnclosedVault(QWidget* parent, QString* setAsideNow)
{
    // Passes the vault format setting as well as the offset, so sealed vaults can be recognised.
    VaultSession session(AppContext::folder(), AppContext::settings().offset, AppContext::settings().vaultFormat);
    QString user;
    QString reason;
    // Only None continues. WorkFileUnclaimed is handled by setting the vault aside and counts as a
    // usable work file.
    switch (session.adoptUnclosed(&user, &reason)) {
    case VaultSession::Error::None:
        break;
    case VaultSession::Error::WorkFileUnclaimed:
        setAsideUnclaimed(parent, session, reason, setAsideNow);
        return true;
    case VaultSession::Error::WorkFileForeign:
    case VaultSession::Error::UnusableName:
    case VaultSession::Error::VaultUnreadable:
    case VaultSession::Error::VaultDamaged:
    case VaultSession::Error::SealedVaultDamaged:
    case VaultSession::Error::WrongPassword:
    case VaultSession::Error::UnclosedVault:
    case VaultSession::Error::WorkFileUnwritable:
    case VaultSession::Error::WorkFileUnreadable:
    case VaultSession::Error::WorkFileChanged:
    case VaultSession::Error::WorkFileDamaged:
    case VaultSession::Error::SetAsideFailed:
    case VaultSession::Error::VaultUnwritable:
    case VaultSession::Error::NotOpen:
    case VaultSession::Error::NoMemory:
    case VaultSession::Error::PasswordNeeded:
        // Another account's work file, or one that cannot be read: the reason says whose and what to do.
        MessageBox::warning(parent, reason);
        return false;
    }
    // No owner after a successful adopt means there was nothing left to offer.
    if (user.isEmpty())
        return true;
    // For a sealed vault, putBack is true only once the password has unlocked it.
    const bool putBack = session.needsPassword()
        ? unlockSealed(parent, session, user)
        : MessageBox::ask(
            parent,
            u"Последния път трезорът на „%1“ не беше затворен и записаното в него е само във файла Data1.dat.\n\n"
            u"Изберете „Върни“, за да бъде върнат в трезора на „%1“. С „Не сега“ той ще бъде преместен в отделен "
            u"файл в папката на „%1“ и Ravlen ще предложи да го върне при следващото стартиране или влизане на "
            u"„%1“."_s.arg(user),
            u"Върни"_s,
            u"Не сега"_s);
    // close is attempted only when the user chose to put it back. If it fails, reason holds why,
    // and the code falls through to setting the vault aside.
    if (putBack && session.close(&reason) == VaultSession::Error::None) {
        if (!session.wipe(&reason))
            MessageBox::warning(
                parent,
                u"Трезорът на „%1“ е върнат, но файлът Data1.dat не може да бъде изчистен и "
                u"паролите в него остават четими. %2\n\nЗатворете Ravlen и го стартирайте отново."_s.arg(user, reason));
        return false;
    }
    // Kept before setAside overwrites reason. For example, if close reports a disk that cannot be
    // written, whyNotBack keeps that text while reason gets setAside's outcome. It is empty when
    // the vault was not to be put back.
    const QString whyNotBack = putBack ? reason : QString();
    QString path;
    if (session.setAside(&path, &reason) != VaultSession::Error::None) {
        MessageBox::warning(parent,
                            u"Трезорът на „%1“ не може да бъде преместен от файла Data1.dat. %2\n\nНищо не е "
                            u"загубено: той остава там. Освободете място на диска или разрешете записа в папката "
                            u"на Ravlen и стартирайте Ravlen отново."_s.arg(user, reason));
        return false;
    }
    if (setAsideNow)
        *setAsideNow = path;
    // The set-aside file's directory is compared with the owner's folder. If it landed elsewhere,
    // the user is told the owner's folder could not take it.
    if (QFileInfo(path).absolutePath() != QFileInfo(AppContext::folder().userFolder(user)).absoluteFilePath()) {
        showUnclaimed(parent, path, u"Папката на „%1“ не може да го приеме. %2"_s.arg(user, whyNotBack));
        return true;
    }
    // Shown only when a put-back was wanted and failed. After "Не сега" the question has already
    // said what happens.
    if (putBack)
        MessageBox::warning(parent,
                            u"Трезорът на „%1“ не може да бъде върнат в своя файл. %2\n\nНищо не е загубено: "
                            u"той е преместен в отделен файл в папката на „%1“ и Ravlen ще предложи да го върне "
                            u"при следващото стартиране или влизане на „%1“."_s.arg(user, whyNotBack));
    return true;
}

void offerSetAsideVaults(QWidget* parent, const QString& user, const QString& except)
{
    const AppFolder& folder = AppContext::folder();
    // One at a time, the newest first: an older one is offered once the newer is back.
    QList<SetAsideVault> vaults = SetAsideVault::of(folder, user, AppContext::settings().offset);
    // The file just set aside in this run is not offered again straight away.
    vaults.removeIf([&except](const SetAsideVault& vault) { return vault.path == except; });
    if (vaults.isEmpty())
        return;
    // Only one vault is offered per call.
    const SetAsideVault& vault = vaults.first();
    // Day without a leading zero, two-digit month, four-digit year, then "в" and the hour without
    // a leading zero.
    const QString when = QLocale(QLocale::Bulgarian).toString(vault.when, u"d.MM.yyyy 'в' H:mm"_s);
    if (!MessageBox::ask(parent,
                         u"Трезорът на „%1“, оставен отворен на %2, е запазен в отделен файл и не е върнат.\n\n"
                         u"Изберете „Върни“, за да стане той трезорът на „%1“; записаното в трезора след това ще "
                         u"бъде заменено. С „Не сега“ файлът остава и Ravlen ще попита отново при следващото "
                         u"влизане."_s.arg(user, when),
                         u"Върни"_s,
                         u"Не сега"_s))
        return;
    QString reason;
    // On failure the set-aside file stays, so the next login offers it again.
    if (!vault.putBack(folder, &reason))
        MessageBox::warning(parent,
                            u"Трезорът на „%1“ не може да бъде върнат. %2\n\nНищо не е загубено: отделният файл "
                            u"остава и Ravlen ще предложи да го върне отново."_s.arg(user, reason));
}

} // namespace VaultRecovery
