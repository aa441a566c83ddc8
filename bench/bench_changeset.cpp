// Loading the change set and the document entries of a 600-file branch, and of 3,000 untracked
// files, with the number of git processes each costs, beside one git command of the same scope
// measured in the same run.
#include "benchrepository.h"
#include "documents/documententries.h"
#include "git/gitbatchedentryloader.h"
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

const GitChangeContext &untrackedChangeSet()
{
    static const GitChangeContext context =
        GitChangeSet::load(BenchRepository::untrackedFolder(), GitDiffScope::branch())
            .repository.value_or(GitChangeContext{});
    return context;
}

const GitChangeContext &contextOf(benchmark::State &state)
{
    return state.range(0) == 0 ? BenchRepository::changeSet() : untrackedChangeSet();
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

// range(0): 0 the 600-file branch, 1 the untracked files; range(1): 0 batched (what the
// application does), 1 every file with its own commands on the default pool (the old way).
void BM_LoadDocumentEntries(benchmark::State &state)
{
    const GitChangeContext &context = contextOf(state);
    if (context.files.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    qint64 shown = 0;
    qint64 patchBytes = 0;
    const quint64 before = GitChangeSet::startedProcessCount();
    for (auto _ : state) {
        const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);
        QList<ChangeSetDocument::Entry> entries;
        if (state.range(1) == 0) {
            GitBatchedEntryLoader loader(context, base);
            entries = GitChangeSet::loadDocumentEntries(context, loader);
        } else {
            GitConcurrentEntryLoader loader(context, base);
            entries = GitChangeSet::loadDocumentEntries(context, loader);
        }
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

// The reference: the whole branch (tracked files) in one `git diff` with the options of the
// per-file loads; for the untracked files, the `git status` that lists them.
void BM_GitReference(benchmark::State &state)
{
    const GitChangeContext &context = contextOf(state);
    if (context.files.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);
    const QStringList arguments =
        state.range(0) == 0
            ? QStringList{"diff",           "--no-ext-diff", "--no-color",
                          "--find-renames", "--unified=80",  base.value_or(QStringLiteral("HEAD"))}
            : QStringList{"status", "--porcelain=v1", "-z", "--untracked-files=all"};
    qint64 bytes = 0;
    const quint64 before = GitChangeSet::startedProcessCount();
    for (auto _ : state) {
        const auto result = GitChangeSet::runGit(arguments, context.repositoryRootURL);
        bytes = result ? result->stdout_.size() : 0;
    }
    reportProcesses(state, before);
    state.counters["outputMB"] = double(bytes) / 1e6;
}

} // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GitReference)->ArgName("untracked")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadDocumentEntries)
    ->ArgNames({"untracked", "ownCommands"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_GitReference)->ArgName("untracked")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadDocumentEntries)
    ->ArgNames({"untracked", "ownCommands"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
