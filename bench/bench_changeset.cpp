// Loading the change set and the document entries of a 600-file branch, with the
// number of git processes each costs, beside one `git diff` of the whole branch.
#include "benchrepository.h"
#include "documents/documententries.h"
#include "git/gitchangeset.h"
#include "git/gitconcurrententryloader.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

void reportProcesses(benchmark::State &state, quint64 before)
{
    state.counters["gitProcesses"] = benchmark::Counter(double(GitChangeSet::startedProcessCount() - before),
                                                        benchmark::Counter::kAvgIterations);
}

void BM_Load(benchmark::State &state)
{
    const QString folder = BenchRepository::folder();
    if (folder.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    qsizetype files = 0;
    const quint64 before = GitChangeSet::startedProcessCount();
    for (auto _ : state) {
        const GitChangeLoadResult result = GitChangeSet::load(folder, GitDiffScope::branch());
        files = result.repository ? result.repository->files.size() : 0;
        benchmark::DoNotOptimize(files);
    }
    reportProcesses(state, before);
    state.counters["files"] = double(files);
}

// state.range(0) workers; 0 for the default pool.
void BM_LoadDocumentEntries(benchmark::State &state)
{
    const GitChangeContext &context = BenchRepository::changeSet();
    if (context.files.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    qint64 shown = 0;
    qint64 patchBytes = 0;
    const quint64 before = GitChangeSet::startedProcessCount();
    for (auto _ : state) {
        GitConcurrentEntryLoader loader(context, GitChangeSet::resolvedDiffBase(context),
                                        int(state.range(0)));
        const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context, loader);
        shown = 0;
        patchBytes = 0;
        for (const ChangeSetDocument::Entry &entry : entries) {
            if (!entry.isPlaceholder) {
                ++shown;
                patchBytes += entry.body.toUtf8().size();
            }
        }
    }
    reportProcesses(state, before);
    state.counters["files"] = double(context.files.size());
    state.counters["shown"] = double(shown);
    state.counters["patchMB"] = double(patchBytes) / 1e6;
}

// The whole branch (tracked files) in one process, with the options of the per-file loads.
void BM_WholeBranchGitDiff(benchmark::State &state)
{
    const GitChangeContext &context = BenchRepository::changeSet();
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);
    if (!base) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    qint64 bytes = 0;
    const quint64 before = GitChangeSet::startedProcessCount();
    for (auto _ : state) {
        const auto result = GitChangeSet::runGit(
            {QStringLiteral("diff"), QStringLiteral("--no-ext-diff"), QStringLiteral("--no-color"),
             QStringLiteral("--find-renames"), QStringLiteral("--unified=80"), *base},
            context.repositoryRootURL);
        bytes = result ? result->stdout_.size() : 0;
    }
    reportProcesses(state, before);
    state.counters["patchMB"] = double(bytes) / 1e6;
}

} // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LoadDocumentEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeBranchGitDiff)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
