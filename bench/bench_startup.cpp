// The time from starting the application on the 600-file benchmark branch to the first rows of
// its review on screen (offscreen), beside one `git diff` of the branch run as a process in the
// same run, alternately. The application quits once it shows the first rows
// (CENDRY_QUIT_ON_FIRST_ROWS). CENDRY_BENCH_APP names another build's executable to compare.
#include "benchrepository.h"
#include "git/gitchangeset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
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

void BM_GitDiff(benchmark::State &state)
{
    const GitChangeContext &context = BenchRepository::changeSet();
    if (context.files.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);
    const QStringList arguments{"diff",           "--no-ext-diff", "--no-color",
                                "--find-renames", "--unified=80",  base.value_or(QStringLiteral("HEAD"))};
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess git;
        git.setWorkingDirectory(context.repositoryRootURL);
        git.start(QStringLiteral("git"), arguments);
        git.waitForFinished(-1);
        benchmark::DoNotOptimize(git.readAllStandardOutput().size());
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

void BM_FirstRows(benchmark::State &state)
{
    const QString folder = BenchRepository::folder();
    if (folder.isEmpty() || !home().isValid()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("CENDRY_QUIT_ON_FIRST_ROWS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home().path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home().filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home().filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home().filePath(QStringLiteral("cache")));
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(environment);
        app.setReadChannel(QProcess::StandardError);
        QElapsedTimer timer;
        timer.start();
        app.start(application(), {folder});
        // Until it says so, not until it has quit: ending is not part of showing.
        QByteArray said;
        while (!said.contains("first rows") && app.waitForReadyRead(120'000))
            said += app.readAllStandardError();
        const double seconds = timer.nsecsElapsed() / 1e9;
        app.waitForFinished(120'000);
        if (!said.contains("first rows")) {
            state.SkipWithError(("the application did not show its rows: " + said.right(400)).constData());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace

BENCHMARK(BM_GitDiff)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_FirstRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GitDiff)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_FirstRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
