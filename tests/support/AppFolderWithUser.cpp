/*
 * Builds an application folder that holds one user, and supplies test rows about the files beside
 * its data files. The constructor writes the user's vault file and the template vault as the same
 * encoded empty vault, a work file that holds the marker 1, and the user list. addLeftovers()
 * builds its rows from SaveTarget for each kind and size.
 */
#include "AppFolderWithUser.h"

#include "SaveTarget.h"
#include "TestFolder.h"

#include "storage/Settings.h"
#include "storage/TextFile.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

AppFolderWithUser::AppFolderWithUser()
{
    // An empty vault encoded with the default offset serves as both the user's vault file and the
    // template.
    const QByteArray vault = VaultCodec::encodeFileContent(Vault().serialize(), Settings::DefaultOffset);
    writeFile(folder.vaultFile(User), vault);
    writeFile(folder.templateVault(), vault);
    FieldWriter marker;
    marker.writeField(u"1"_s);
    writeFile(folder.workFile(), marker.data());
    FieldWriter list;
    // The list is written as four fields: 1, an empty field, the user's name and another empty
    // field.
    for (const QString& field : {u"1"_s, QString(), User, QString()})
        list.writeField(field);
    writeFile(folder.userListFile(), list.data());
}

void AppFolderWithUser::addLeftovers()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("content");
    // The scratch folder only gives SaveTarget a root to build paths under. The rows keep paths
    // relative to that root, so they still apply after the folder is removed when this function
    // returns.
    const QTemporaryDir scratch;
    const AppFolder folder(scratch.path());
    for (const SaveTarget::Kind kind :
         {SaveTarget::Vault, SaveTarget::WorkFile, SaveTarget::Marker, SaveTarget::UserList, SaveTarget::NewUserCopy}) {
        for (const SaveTarget::Size size : SaveTarget::sizes(kind)) {
            const SaveTarget target(kind, size, folder);
            const QString path = QDir(folder.root()).relativeFilePath(target.path());
            QTest::newRow(qPrintable(SaveTarget::name(kind, size))) << path << target.newBytes();
        }
    }
    FieldWriter record;
    record.writeField(User);
    QTest::newRow("owner record") << u"Data1.owner"_s << record.data();
    QTest::newRow("template vault") << u"MatricaZaFiles.dat"_s
                                    << VaultCodec::encodeFileContent(Vault().serialize(), Settings::DefaultOffset);
}

void AppFolderWithUser::addLookalikeNames()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("too short a random part") << u"Data1.dat.part-0a1b2c"_s;
    QTest::newRow("capital letters") << u"Data1.dat.part-0A1B2C3"_s;
    QTest::newRow("no file name before it") << u".part-0a1b2c3"_s;
    QTest::newRow("a backup") << u"Data1.dat.bak"_s;
}
