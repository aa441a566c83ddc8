// Loading the 600-file branch's review with whitespace changes hidden (`git diff -w`), beside the
// normal load measured in the same run: the entries from the batched loader and the document
// built from them, with the number of git processes each costs.
#include "benchrepository.h"
#include "documents/documententries.h"
#include "documents/sidebysidedocument.h"
#include "git/gitchangeset.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// range(0): 0 the normal load (the reference), 1 with whitespace ignored.
void BM_LoadReview(benchmark::State &state)
{
    GitChangeContext context = BenchRepository::changeSet();
    if (context.files.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    context.ignoresWhitespace = state.range(0) == 1;
    qsizetype rows = 0;
    qsizetype whitespaceOnly = 0;
    const quint64 before = GitChangeSet::startedProcessCount();
    for (auto _ : state) {
        const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context);
        const SideBySideDocument document = SideBySideDocument::build(entries, {}, DiffLayoutMode::unified);
        rows = document.rowCount();
        whitespaceOnly =
            std::count_if(entries.cbegin(), entries.cend(),
                          [](const ChangeSetDocument::Entry &entry) { return entry.isWhitespaceOnly; });
        benchmark::DoNotOptimize(rows);
    }
    state.counters["gitProcesses"] = benchmark::Counter(double(GitChangeSet::startedProcessCount() - before),
                                                        benchmark::Counter::kAvgIterations);
    state.counters["files"] = double(context.files.size());
    state.counters["rows"] = double(rows);
    state.counters["whitespaceOnly"] = double(whitespaceOnly);
}

} // namespace

// Alternating, so that a load on the machine falls on both alike.
BENCHMARK(BM_LoadReview)->ArgName("ignoresWhitespace")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadReview)->ArgName("ignoresWhitespace")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadReview)->ArgName("ignoresWhitespace")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadReview)->ArgName("ignoresWhitespace")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
