// The built cendry-cli as scripts run it, a process reading a branch and writing JSON to a pipe,
// beside one `git diff` of the same branch in the same run: the wall time of each, their ratio, and
// the child's peak resident set. The 600-file branch and a 10,000-file one.
#include "benchrepository.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct ChildRun {
    double seconds = 0;
    double peakMiB = 0;
    qint64 outputBytes = 0;
    int exitCode = -1;
    QByteArray output; // kept only when asked
};

// Runs the program with its standard output read through a pipe, as a script reads it.
ChildRun runChild(const QList<QByteArray> &arguments, bool keepOutput = false)
{
    ChildRun run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    QList<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.append(const_cast<char *>(argument.constData()));
    argv.append(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv.first(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.outputBytes += got;
        if (keepOutput)
            run.output.append(buffer, got);
    }
    close(pipeEnds[0]);
    int status = 0;
    struct rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024.0; // KiB on Linux
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

QString folderOf(benchmark::State &state)
{
    return state.range(0) == 0 ? BenchRepository::folder() : BenchRepository::wideFolder();
}

// The reference: the branch's tracked changes in one `git diff` from the merge base to the work
// tree, with the context the review's own diff asks for.
QList<QByteArray> gitDiffArguments(const QString &folder)
{
    const ChildRun base = runChild({"git", "-C", folder.toUtf8(), "merge-base", "main", "HEAD"}, true);
    return {"git",
            "-C",
            folder.toUtf8(),
            "diff",
            "--no-ext-diff",
            "--no-color",
            "--find-renames",
            "--unified=80",
            base.output.trimmed()};
}

// range(0): 0 the 600-file branch, 1 the 10,000-file one; range(1): 0 `document --json`,
// 1 `changes --entries --json`.
void BM_CliJson(benchmark::State &state)
{
    const QString folder = folderOf(state);
    if (folder.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const QList<QByteArray> reference = gitDiffArguments(folder);
    // CENDRY_BENCH_CLI names another build of the tool, an older one say, to measure beside.
    const QByteArray cli =
        qEnvironmentVariableIsSet("CENDRY_BENCH_CLI") ? qgetenv("CENDRY_BENCH_CLI") : QByteArray(CENDRY_CLI);
    const QList<QByteArray> command =
        state.range(1) == 0 ? QList<QByteArray>{cli, "document", "--json", folder.toUtf8()}
                            : QList<QByteArray>{cli, "changes", "--entries", "--json", folder.toUtf8()};
    // Once each first, so that both find the repository in the page cache.
    if (runChild(reference).exitCode != 0 || runChild(command).exitCode != 0) {
        state.SkipWithError("a command failed");
        return;
    }
    double gitSeconds = 0;
    double cliSeconds = 0;
    double peakMiB = 0;
    double gitPeakMiB = 0;
    qint64 outputBytes = 0;
    for (auto _ : state) {
        // Taken in turns, so that both see the same load of a shared machine.
        const ChildRun git = runChild(reference);
        const ChildRun cli = runChild(command);
        gitSeconds += git.seconds;
        cliSeconds += cli.seconds;
        gitPeakMiB = std::max(gitPeakMiB, git.peakMiB);
        peakMiB = std::max(peakMiB, cli.peakMiB);
        outputBytes = cli.outputBytes;
        state.SetIterationTime(cli.seconds);
    }
    const double iterations = double(state.iterations());
    state.counters["gitDiffMs"] = gitSeconds * 1000 / iterations;
    state.counters["ratio"] = gitSeconds > 0 ? cliSeconds / gitSeconds : 0;
    state.counters["peakMiB"] = peakMiB;
    state.counters["gitPeakMiB"] = gitPeakMiB;
    state.counters["outputMB"] = double(outputBytes) / 1e6;
}

} // namespace

BENCHMARK(BM_CliJson)
    ->ArgNames({"wide", "changes"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_CliJson)
    ->ArgNames({"wide", "changes"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
