// The runner and the small repository queries everything else is built on.
#include "gitchangeset.h"

#include "navigation/filesystem.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace GitChangeSet {

namespace {

std::atomic<quint64> processCount{0};

void closeIfOpen(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Reads both pipes until both reach end of file. Polling them together is what
// keeps a child that fills one pipe while we wait on the other from blocking.
void drain(int outFd, int errFd, QByteArray &out, QByteArray &err)
{
    char buffer[65536];
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    QByteArray *sinks[2] = {&out, &err};
    int open = 2;
    while (open > 0) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t count = ::read(fds[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                sinks[i]->append(buffer, count);
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1; // poll ignores negative descriptors
                --open;
            }
        }
    }
}

} // namespace

quint64 startedProcessCount()
{
    return processCount.load(std::memory_order_relaxed);
}

std::optional<GitCommandResult> runGit(const QStringList &arguments, const QString &directory)
{
    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()) + 4);
    storage.emplace_back("/usr/bin/env");
    storage.emplace_back("git");
    storage.emplace_back("-C");
    storage.push_back(QFile::encodeName(directory));
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Close-on-exec everywhere, so that a child started concurrently on another
    // thread never inherits our write ends and keeps our reads from ending.
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        closeIfOpen(outPipe[0]);
        closeIfOpen(outPipe[1]);
        return std::nullopt;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawnError = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    closeIfOpen(outPipe[1]);
    closeIfOpen(errPipe[1]);
    if (spawnError != 0) {
        closeIfOpen(outPipe[0]);
        closeIfOpen(errPipe[0]);
        return std::nullopt;
    }
    processCount.fetch_add(1, std::memory_order_relaxed);

    GitCommandResult result;
    drain(outPipe[0], errPipe[0], result.stdout_, result.stderr_);
    closeIfOpen(outPipe[0]);
    closeIfOpen(errPipe[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    if (status == -1)
        result.exitCode = -1;
    else if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = WTERMSIG(status);
    else
        result.exitCode = -1;
    return result;
}

std::optional<QString> optionalOutput(const QStringList &arguments, const QString &directory)
{
    const std::optional<GitCommandResult> result = runGit(arguments, directory);
    if (!result || result->exitCode != 0 || !FileSystem::isValidUtf8(result->stdout_))
        return std::nullopt;
    return QString::fromUtf8(result->stdout_).trimmed();
}

std::optional<QString> repositoryRoot(const QString &folder)
{
    const std::optional<QString> output =
        optionalOutput({QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel")}, folder);
    if (!output || output->isEmpty())
        return std::nullopt;
    return FileSystem::standardizedResolvedPath(*output);
}

QString currentBranch(const QString &repositoryRoot)
{
    const std::optional<QString> branch =
        optionalOutput({QStringLiteral("branch"), QStringLiteral("--show-current")}, repositoryRoot);
    if (branch && !branch->isEmpty())
        return *branch;
    const std::optional<QString> sha = optionalOutput(
        {QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")}, repositoryRoot);
    if (sha && !sha->isEmpty())
        return QStringLiteral("Detached ") + *sha;
    return QStringLiteral("Unborn branch");
}

bool refExists(const QString &ref, const QString &repositoryRoot)
{
    // The name may come from the user: --end-of-options keeps git from reading it as an option.
    const std::optional<GitCommandResult> result =
        runGit({QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                QStringLiteral("--end-of-options"), ref + QStringLiteral("^{commit}")},
               repositoryRoot);
    return result && result->exitCode == 0;
}

std::optional<QString> repositoryRelativePath(const QString &url, const QString &repositoryRoot)
{
    if (url == repositoryRoot)
        return QString();
    const QString prefix = repositoryRoot + QLatin1Char('/');
    if (url.startsWith(prefix))
        return url.mid(prefix.size());
    return std::nullopt;
}

std::optional<QString> resolvedDiffBase(const GitChangeContext &context)
{
    if (context.scope.kind != GitDiffScope::Kind::branch)
        return context.baseRef;
    if (!context.baseRef)
        return std::nullopt;
    const std::optional<GitCommandResult> result = runGit(
        {QStringLiteral("merge-base"), *context.baseRef, QStringLiteral("HEAD")}, context.repositoryRootURL);
    if (result && result->exitCode == 0 && FileSystem::isValidUtf8(result->stdout_))
        return QString::fromUtf8(result->stdout_).trimmed();
    return context.baseRef;
}

} // namespace GitChangeSet
