// The program's own messages, each provoked the way a user meets it and read as the user reads it: what
// happened in the user's words, whether anything is lost and the next step; no English, no commands, no
// words a home user cannot act on, and a short title bar that never holds a path.
#include "EntryEditorDriver.h"
#include "GuiTest.h"
#include "LoginDriver.h"
#include "NewUserDialogDriver.h"
#include "SmallDisk.h"
#include "TestFolder.h"
#include "VaultFixture.h"
#include "VaultWindowDriver.h"
#include "WindowSuite.h"

#include "app/Browser.h"
#include "app/MessageBox.h"
#include "editor/VaultWindow.h"
#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/VaultCodec.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each data row pairs a function that brings about one failure with the words its box must hold
// and the words it must not. The test slot runs that function on the suite's folder, expects
// exactly one box, and checks the title and prompt together. Most provokers drive the windows in
// this process through the driver helpers while a MessageLog collects what MessageBox showed; the
// settings rows start the real program and rebuild one box from its standard error. A provoker
// that cannot set its failure up returns a box whose prompt starts with "skip: ", and the slot
// turns that into a skipped row. Beyond each row's own lists, a shared list of banned words
// applies to every row, as do a title of at most 60 characters with no slash or backslash, and a
// prompt in which no sentence repeats.
const QString User = u"Иван"_s;

// Brings the failure about in a fresh folder and returns every box the program showed for it.
using Provoke = std::function<QList<MessageBox::Shown>(TestFolder&)>;

// Starts the real program on the folder; its start-up messages come on standard error as "title: prompt".
QList<MessageBox::Shown> startProgram(TestFolder& folder)
{
    QProcess ravlen;
    if (!folder.startProgram(&ravlen, QStringLiteral(RAVLEN_EXE)))
        return {};
    // A program still running after 15 seconds is killed, so a start that never ends cannot hold
    // up the test; whatever it wrote to standard error by then is still read below.
    if (!ravlen.waitForFinished(15000)) {
        ravlen.kill();
        ravlen.waitForFinished();
    }
    const QString said = QString::fromUtf8(ravlen.readAllStandardError()).trimmed();
    if (said.isEmpty())
        return {};
    // Only the first ": " splits the text, so the prompt may contain colons of its own: "Ravlen:
    // Ред 2: x" gives the title "Ravlen" and the prompt "Ред 2: x". Standard error carries no
    // icon, so Warning is filled in.
    const qsizetype colon = said.indexOf(u": "_s);
    return {MessageBox::Shown {said.mid(colon + 2), said.left(colon), MessageBox::Icon::Warning}};
}

QList<MessageBox::Shown> fullDiskAtSave(TestFolder& folder)
{
    // A 2 MB disk is mounted on the folder; where that cannot be done, the reason comes back as a
    // skip box rather than as a failure.
    SmallDisk disk(folder.path(), "2m");
    if (!disk.isMounted())
        return {{u"skip: "_s + disk.why(), {}, {}}};
    QDir(folder.path()).mkdir(u"Users"_s);
    folder.addUser(User, sampleVault(u"pw"_s));
    LoginDriver::logIn(User, u"pw"_s);
    // The disk is filled only after the login, so it is the save alone that meets the full disk.
    fillDiskLeaving(folder.path(), 0);
    MessageLog log;
    VaultWindow::instance().replaceSelectedEntry({u"unsaved"_s, u"unsaved"_s, u"unsaved"_s});
    VaultWindowDriver::press(VaultWindowDriver::saveButton());
    const QList<MessageBox::Shown> shown = log.shown();
    QFile::remove(folder.path() + u"/ballast"_s);
    return shown;
}

QList<MessageBox::Shown> missingVault(TestFolder& folder)
{
    // The user appears in the list, but no vault file is ever written for them.
    folder.writeUserList({QString(), User});
    MessageLog log;
    LoginDriver::logIn(User, QString());
    return log.shown();
}

QList<MessageBox::Shown> folderInPlaceOfVault(TestFolder& folder)
{
    folder.writeUserList({QString(), User});
    // mkpath on the vault's own path puts a folder where the file should be.
    QDir().mkpath(folder.folder().vaultFile(User));
    MessageLog log;
    LoginDriver::logIn(User, QString());
    return log.shown();
}

QList<MessageBox::Shown> damagedVault(TestFolder& folder)
{
    folder.addUser(User, sampleVault(u"pw"_s));
    // The vault is replaced by a correctly encoded text of only two quoted lines, so what the
    // login meets is the content, not the encoding.
    SafeFile::write(folder.folder().vaultFile(User),
                    VaultCodec::encodeFileContent("\"pw\"\r\n\"site\"\r\n"_ba, Settings::DefaultOffset),
                    nullptr);
    MessageLog log;
    LoginDriver::logIn(User, u"pw"_s);
    return log.shown();
}

QList<MessageBox::Shown> unstorablePassword(TestFolder& folder)
{
    if (!openVault(folder, sampleVault(u"pw"_s)))
        return {};
    MessageLog log;
    EntryEditorDriver::withEditor([](EntryEditor* editor) {
        // ā (U+0101) is the fifth character of "ключā", which is why the row expects the message
        // to say "знак номер 5" and never to show the character itself.
        VaultWindowDriver::retype(EntryEditorDriver::passwordEdit(editor), u"ключ\u0101"_s);
        VaultWindowDriver::retype(EntryEditorDriver::repeatEdit(editor), u"ключ\u0101"_s);
        QTest::mouseClick(EntryEditorDriver::okButton(editor), Qt::LeftButton);
        // If OK left the editor open, Cancel closes it, so no editor stays open after the row.
        if (shownWindow<EntryEditor>() == editor)
            QTest::mouseClick(EntryEditorDriver::cancelButton(editor), Qt::LeftButton);
    });
    return log.shown();
}

QList<MessageBox::Shown> newUserFrom(TestFolder& folder, const QByteArray& templateBytes)
{
    // The template is in place before the new-user dialog opens, so creating "Мария" reads this
    // file.
    SafeFile::write(folder.folder().templateVault(), templateBytes, nullptr);
    MessageLog log;
    NewUserDialogDriver::newUser([](NewUserDialog* window) {
        typeText(NewUserDialogDriver::nameEdit(window), u"Мария"_s);
        QTest::mouseClick(NewUserDialogDriver::okButton(window), Qt::LeftButton);
    });
    return log.shown();
}

QList<MessageBox::Shown> damagedTemplate(TestFolder& folder)
{
    return newUserFrom(folder, VaultCodec::encodeFileContent("\"\"\r\n\"\"\r\n"_ba, Settings::DefaultOffset));
}

QList<MessageBox::Shown> templateOfAnotherOffset(TestFolder& folder)
{
    // Encoded with offset 9 instead of the default one; the row expects the message to name both
    // the template and Ravlen.ini.
    return newUserFrom(folder, VaultCodec::encodeFileContent(Vault().serialize(), 9));
}

// "Отиди" with the helper that reaches the browser replaced by the given file (none: a path to nothing).
QList<MessageBox::Shown> goWithHelper(TestFolder& folder, const QByteArray& helper)
{
    const QString program = QDir(folder.path()).filePath(u"browser-helper"_s);
    // A null array writes no file, so the helper path points at nothing; a non-null array, even an
    // empty one, is written out.
    if (!helper.isNull()) {
        QFile file(program);
        file.open(QIODevice::WriteOnly);
        file.write(helper);
        file.close();
        // Readable, not runnable: starting it fails with "permission denied", even for root.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    Browser::setHelperProgram(program);
    Vault vault = sampleVault(u"pw"_s);
    vault.slotList[0].location = u"https://example.com"_s;
    if (!openVault(folder, vault))
        return {};
    MessageLog log;
    VaultWindowDriver::press(VaultWindowDriver::openLocationButton());
    // The helper's answer comes through the event loop. Without one the log stays empty, and the row
    // fails on the words it expects.
    [[maybe_unused]] const bool answered = QTest::qWaitFor([&log] { return !log.isEmpty(); }, 10000);
    // Clearing the helper program keeps this row's path out of any later row.
    Browser::setHelperProgram({});
    return log.shown();
}

QList<MessageBox::Shown> noBrowser(TestFolder& folder)
{
    return goWithHelper(folder, QByteArray());
}

QList<MessageBox::Shown> browserCannotRun(TestFolder& folder)
{
    // A valid script that would exit cleanly, so only the permissions set in goWithHelper make its
    // start fail.
    return goWithHelper(folder, "#!/bin/sh\nexit 0\n"_ba);
}

QList<MessageBox::Shown> unknownSetting(TestFolder& folder)
{
    SafeFile::write(folder.folder().settingsFile(), "offset=7\nclipboard=30\n"_ba, nullptr);
    return startProgram(folder);
}

QList<MessageBox::Shown> settingsBehindALink(TestFolder& folder)
{
    // The settings file becomes a symbolic link to the user list file, and the row expects the
    // start-up message to speak of a link ("препратка").
    QFile::link(folder.folder().userListFile(), folder.folder().settingsFile());
    return startProgram(folder);
}

} // namespace

// Registering Provoke lets QTest carry a std::function in a data column.
Q_DECLARE_METATYPE(Provoke)

class TestMessages : public WindowSuite
{
    Q_OBJECT

private slots:
    void messageReadsWell_data()
    {
        QTest::addColumn<Provoke>("provoke");
        QTest::addColumn<QStringList>("says"); // in the prompt or the title
        // These words are added to the shared list in messageReadsWell; they do not replace it.
        QTest::addColumn<QStringList>("neverSays");

        QTest::newRow("full disk at „Запиши“")
            << Provoke(fullDiskAtSave)
            << QStringList {u"Промените не са записани"_s,
                            u"няма място на диска"_s,
                            u"не е загубено"_s,
                            u"Освободете място на диска и натиснете „Запиши“ отново."_s}
            << QStringList {u"работния файл"_s};
        QTest::newRow("vault file missing")
            << Provoke(missingVault) << QStringList {u"Error Opening File"_s, User} << QStringList {u"Users"_s};
        // Both missing-file rows expect the same English title and the user's name, and neither
        // may show the Users folder.
        QTest::newRow("folder in place of the vault")
            << Provoke(folderInPlaceOfVault) << QStringList {u"Error Opening File"_s, User} << QStringList {u"Users"_s};
        QTest::newRow("damaged vault") << Provoke(damagedVault)
                                       << QStringList {u"Трезорът на „Иван“"_s, u"Иван.Dat"_s, u"резервно копие"_s}
                                       << QStringList {u"Файлът на потребителя"_s};
        QTest::newRow("password character the code page lacks")
            << Provoke(unstorablePassword) << QStringList {u"знак номер 5"_s, u"не е загубено"_s, u"„Скрий паролата“"_s}
            << QStringList {u"\u0101"_s, u"запазен"_s};
        QTest::newRow("damaged template") << Provoke(damagedTemplate)
                                          << QStringList {u"„Мария“ не е създаден"_s,
                                                          u"MatricaZaFiles.dat"_s,
                                                          u"Копирайте го отново от инсталацията"_s}
                                          << QStringList {u"61"_s, u"полета"_s, u"отместване"_s};
        QTest::newRow("template of another offset")
            << Provoke(templateOfAnotherOffset) << QStringList {u"MatricaZaFiles.dat"_s, u"Ravlen.ini"_s}
            << QStringList {u"отместване"_s};
        QTest::newRow("„Отиди“ with no browser")
            << Provoke(noBrowser) << QStringList {u"Error displaying file"_s, u"Не е намерен уеб браузър"_s}
            << QStringList {u"browser-helper"_s, u"програмата"_s};
        QTest::newRow("„Отиди“ with a browser that cannot run") << Provoke(browserCannotRun)
                                                                << QStringList {u"Error displaying file"_s,
                                                                                u"Уеб браузърът не се стартира"_s,
                                                                                u"няма разрешение за достъп"_s}
                                                                << QStringList {u"browser-helper"_s};
        QTest::newRow("unknown line in Ravlen.ini") << Provoke(unknownSetting)
                                                    << QStringList {u"Ravlen не може да стартира"_s,
                                                                    u"Ravlen.ini"_s,
                                                                    u"Ред 2 („clipboard=30“)"_s,
                                                                    u"не са засегнати"_s,
                                                                    u"стартирайте Ravlen отново"_s}
                                                    << QStringList {u"Грешка в настройките"_s, u"):"_s};
        QTest::newRow("Ravlen.ini behind a link")
            << Provoke(settingsBehindALink)
            << QStringList {u"Ravlen не може да стартира"_s, u"препратка"_s, u"стартирайте Ravlen отново"_s}
            << QStringList {};
    }

    void messageReadsWell()
    {
        QFETCH(Provoke, provoke);
        QFETCH(QStringList, says);
        QFETCH(QStringList, neverSays);
        // The folder is WindowSuite's m_folder, handed to the provoker by reference.
        TestFolder& folder = *m_folder;
        const QList<MessageBox::Shown> shown = provoke(folder);
        // A provoker can only return boxes, so the skip reason travels in the prompt of the first
        // one.
        if (!shown.isEmpty() && shown.first().prompt.startsWith(u"skip: "_s))
            QSKIP(qPrintable(shown.first().prompt));
        // Exactly one box: none means the failure went unreported, and two or more mean it was
        // reported more than once.
        QCOMPARE(shown.size(), 1);
        const MessageBox::Shown& box = shown.first();
        // Title and prompt are joined by a newline, so a wanted phrase may sit in either part but
        // cannot run across both.
        const QString all = box.title + u'\n' + box.prompt;

        for (const QString& words : says)
            QVERIFY2(all.contains(words), qPrintable(u"lacks „%1“:\n%2"_s.arg(words, all)));
        // Nothing a home user cannot act on, and nothing in the system's language.
        const QStringList never = neverSays
            + QStringList {u"Permission denied"_s,
                           u"No such file"_s,
                           u"rm -f"_s,
                           u"symbolic"_s,
                           u"символна"_s,
                           u"sudo"_s,
                           u"xdg-open"_s,
                           u"работния файл"_s,
                           u"Работният файл"_s,
                           u"главна"_s,
                           u"Въведи "_s,
                           u"Избери "_s,
                           u"Използвай "_s};
        for (const QString& words : never)
            QVERIFY2(!all.contains(words), qPrintable(u"says „%1“:\n%2"_s.arg(words, all)));
        // The title bar: short, and never a path.
        QVERIFY2(!box.title.contains(u'/') && !box.title.contains(u'\\'), qPrintable(box.title));
        // The limit counts UTF-16 units, and for Cyrillic text that equals the number of
        // characters.
        QVERIFY2(box.title.size() <= 60, qPrintable(box.title));
        // Said once: no sentence of the prompt comes twice.
        static const QRegularExpression sentenceEnd(u"(?<=[.!?])\\s+"_s);
        // The split falls after each ".", "!" or "?" that is followed by whitespace: "A. B. A."
        // gives three sentences but only two distinct ones, so the sizes 2 and 3 differ and the
        // row fails.
        const QStringList sentences = box.prompt.split(sentenceEnd, Qt::SkipEmptyParts);
        QCOMPARE(QSet<QString>(sentences.begin(), sentences.end()).size(), sentences.size());
    }
};

// Unlike the GUI-less main used elsewhere, QTEST_MAIN builds a QApplication, which the windows
// driven above need.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
