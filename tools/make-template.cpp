// Writes the template vault that every new user's vault file starts from: the empty vault,
// scrambled with the program's own codec so that it always matches the offset.

#include "storage/SafeFile.h"
#include "storage/Settings.h"
#include "storage/Vault.h"
#include "storage/VaultCodec.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: make-template <out-file> [offset]\n");
        return 2;
    }
    int offset = Settings::DefaultOffset;
    if (args.size() == 3) {
        bool ok = false;
        offset = args.at(2).toInt(&ok);
        if (!ok || !Settings::isSafeOffset(offset)) {
            std::fprintf(stderr, "make-template: unsafe offset %s\n", qPrintable(args.at(2)));
            return 2;
        }
    }
    QString error;
    if (!VaultCodec::encodeFile(args.at(1), Vault {}.serialize(), offset, &error)) {
        std::fprintf(stderr, "make-template: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
