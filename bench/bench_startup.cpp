// The time from starting the application to the first rows of its review on screen (offscreen),
// beside one `git diff` of the branch run as a process in the same run, alternately: on the
// 600-file benchmark branch, and on a 10,000-file refactor, where it also times loading every file
// ("Load All") and reports the application's resident memory beside the patch bytes it shows;
// and the time to load all of a 20,000-file untracked tree, most of it past the budget.
// The application quits once it shows the first rows (CENDRY_QUIT_ON_FIRST_ROWS), or once every
// file is loaded (CENDRY_QUIT_WHEN_ALL_LOADED). CENDRY_BENCH_APP names another build's executable
// to compare.
#include "benchrepository.h"
#include "git/gitchangeset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QString application()
{
    const QString chosen = qEnvironmentVariable("CENDRY_BENCH_APP");
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/Cendry") : chosen;
}

// One home for every run: the second start finds what the first stored, as a reader's does.
const QTemporaryDir &home()
{
    static const QTemporaryDir folder;
    return folder;
}

const GitChangeContext &refactorChangeSet()
{
    static const GitChangeContext context =
        GitChangeSet::load(BenchRepository::refactorFolder(), GitDiffScope::branch())
            .repository.value_or(GitChangeContext{});
    return context;
}

void timeGitDiff(benchmark::State &state, const GitChangeContext &context)
{
    if (context.files.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);
    const QStringList arguments{"diff",           "--no-ext-diff", "--no-color",
                                "--find-renames", "--unified=80",  base.value_or(QStringLiteral("HEAD"))};
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess git;
        git.setWorkingDirectory(context.repositoryRootURL);
        git.start(QStringLiteral("git"), arguments);
        git.waitForFinished(-1);
        bytes = git.readAllStandardOutput().size();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["patchMiB"] = double(bytes) / 1048576.0;
}

// Starts the application on the folder with `quitVariable` set and times it until it says
// `said`; what it said comes back.
std::optional<QByteArray> timeApplication(benchmark::State &state, const QString &folder,
                                          const char *quitVariable, const QByteArray &said)
{
    if (folder.isEmpty() || !home().isValid()) {
        state.SkipWithError("no benchmark repository");
        return std::nullopt;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QString::fromLatin1(quitVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home().path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home().filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home().filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home().filePath(QStringLiteral("cache")));
    QByteArray output;
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setReadChannel(QProcess::StandardError);
        QElapsedTimer timer;
        timer.start();
        app.start(application(), {folder});
        // Until it says so, not until it has quit: ending is not part of showing.
        output.clear();
        while (!output.contains(said) && app.waitForReadyRead(120'000))
            output += app.readAllStandardError();
        const double seconds = timer.nsecsElapsed() / 1e9;
        app.waitForFinished(120'000);
        output += app.readAllStandardError();
        if (!output.contains(said)) {
            state.SkipWithError(
                ("the application did not say " + said + ": " + output.right(400)).constData());
            return std::nullopt;
        }
        state.SetIterationTime(seconds);
    }
    return output;
}

void BM_GitDiff(benchmark::State &state)
{
    timeGitDiff(state, BenchRepository::changeSet());
}

void BM_FirstRows(benchmark::State &state)
{
    timeApplication(state, BenchRepository::folder(), "CENDRY_QUIT_ON_FIRST_ROWS", "first rows");
}

void BM_GitDiffRefactor(benchmark::State &state)
{
    timeGitDiff(state, refactorChangeSet());
}

void BM_FirstRowsRefactor(benchmark::State &state)
{
    timeApplication(state, BenchRepository::refactorFolder(), "CENDRY_QUIT_ON_FIRST_ROWS", "first rows");
}

// Times loading every file of the folder, and reports the resident memory beside the patch
// bytes shown: when all is loaded, and after the freed heap went back to the system.
void timeAllLoaded(benchmark::State &state, const QString &folder)
{
    const std::optional<QByteArray> said =
        timeApplication(state, folder, "CENDRY_QUIT_WHEN_ALL_LOADED", "KiB after release");
    if (!said)
        return;
    // "all loaded: 10000 files, 25000000 patch bytes, 400000 KiB resident, 300000 KiB after release"
    static const QRegularExpression report(QStringLiteral(
        "all loaded: (\\d+) files, (\\d+) patch bytes, (\\d+) KiB resident, (\\d+) KiB after release"));
    const QRegularExpressionMatch match = report.match(QString::fromUtf8(*said));
    if (!match.hasMatch())
        return;
    const double patchMiB = match.captured(2).toDouble() / 1048576.0;
    const double residentMiB = match.captured(3).toDouble() / 1024.0;
    const double releasedMiB = match.captured(4).toDouble() / 1024.0;
    state.counters["files"] = match.captured(1).toDouble();
    state.counters["patchMiB"] = patchMiB;
    state.counters["residentMiB"] = residentMiB;
    state.counters["releasedMiB"] = releasedMiB;
    state.counters["residentPerPatchByte"] = patchMiB > 0 ? residentMiB / patchMiB : 0;
}

void BM_AllLoadedRefactor(benchmark::State &state)
{
    timeAllLoaded(state, BenchRepository::refactorFolder());
}

// Most of its files wait past the budget: their load is "Load All", in batches.
void BM_AllLoadedLargeUntracked(benchmark::State &state)
{
    timeAllLoaded(state, BenchRepository::largeUntrackedFolder());
}

} // namespace

BENCHMARK(BM_GitDiff)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_FirstRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GitDiff)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_FirstRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GitDiffRefactor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_FirstRowsRefactor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_AllLoadedRefactor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_GitDiffRefactor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_AllLoadedLargeUntracked)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
