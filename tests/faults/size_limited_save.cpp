// Helper of tst_filesizelimit: one save of the program's own, in a process that set up its signals the
// way the program's start does, under a file size limit.
//   size_limited_save <kind> <size> <folder> <limit in bytes>
// kind and size are SaveTarget's numbers; the folder was prepared by the test. Prints the error of the
// failed save and exits 0; exits 1 when the save succeeded. Killed by SIGXFSZ, it never prints.
#include "SaveTarget.h"

#include "storage/SafeFile.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <kind> <size> <folder> <limit>\n", argv[0]);
        return 2;
    }
    // Whatever this process was given, the system's default first: that default is what ends a program.
    std::signal(SIGXFSZ, SIG_DFL);
    SafeFile::failWritesPastTheSizeLimit();

    const SaveTarget target(SaveTarget::Kind(std::atoi(argv[1])),
                            SaveTarget::Size(std::atoi(argv[2])),
                            AppFolder(QString::fromLocal8Bit(argv[3])));
    rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(std::atoll(argv[4]));
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    QString error;
    if (target.save(&error))
        return 1;
    std::fputs(error.toUtf8().constData(), stdout);
    return 0;
}
