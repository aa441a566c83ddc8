#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_UNIX)
#include <sys/wait.h>
#include <unistd.h>
#endif

/// The memory of the benchmark's own process. The resident set only means something for one
/// piece of work when the process has done nothing else before it: freed heap stays resident and
/// is reused, so a second benchmark in the same process starts from the first one's high water.
namespace ProcessMemory {

/// A field of /proc/self/status in MiB ("VmRSS", "VmHWM"); 0 where there is no such file.
inline double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

/// The resident set now, in MiB.
inline double residentMiB()
{
    return statusMiB("VmRSS");
}

/// The highest resident set the process has had, in MiB.
inline double peakResidentMiB()
{
    return statusMiB("VmHWM");
}

/// The children of this process whose command line holds `part` (the highlighter's workers:
/// "highlight-worker.js"), by process id.
inline QList<qint64> childrenRunning(const QByteArray &part)
{
    QList<qint64> children;
#if defined(Q_OS_LINUX)
    const QByteArray own = QByteArray::number(qint64(::getpid()));
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() < 2 || after.at(1) != own)
            continue;
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains(part))
            children.append(pid);
    }
#else
    Q_UNUSED(part);
#endif
    return children;
}

/// The resident sets of those children together, in MiB.
inline double childrenResidentMiB(const QList<qint64> &children)
{
    double total = 0;
    for (const qint64 pid : children) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                total += line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return total;
}

/// Bytes the allocator has handed out and not got back, and bytes it holds free, in MiB; zeros
/// where the allocator does not tell.
struct Heap {
    double inUseMiB = 0;
    double freeMiB = 0;
};
inline Heap heap()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return {double(info.uordblks + info.hblkhd) / 1048576.0, double(info.fordblks) / 1048576.0};
#else
    return {};
#endif
}

/// Runs each benchmark whose name contains one of `parts` in a process of its own when the
/// command line picks none itself (no --benchmark_filter): the process forks before anything
/// else is made and the child runs with a filter for that part. Returns the exit code for main
/// when it did so, or -1 when the caller should run the benchmarks itself.
inline int runEachInOwnProcess(int argc, char **argv, const QList<std::string> &parts)
{
#if defined(Q_OS_UNIX)
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--benchmark_filter", 0) == 0 || argument.rfind("--benchmark_list_tests", 0) == 0)
            return -1;
    }
    int result = 0;
    for (const std::string &part : parts) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0)
            return -1;
        if (child == 0) {
            static std::string filter;
            filter = "--benchmark_filter=/" + part + "/";
            static QList<char *> arguments;
            arguments = QList<char *>(argv, argv + argc);
            arguments.append(filter.data());
            arguments.append(nullptr);
#if defined(Q_OS_LINUX)
            execv("/proc/self/exe", arguments.data());
#else
            execv(argv[0], arguments.data());
#endif
            std::perror("execv");
            _exit(127);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR)
                return 1;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result = 1;
    }
    return result;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    Q_UNUSED(parts);
    return -1;
#endif
}

} // namespace ProcessMemory
