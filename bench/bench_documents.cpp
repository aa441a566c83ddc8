// Building the review documents of a 600-file branch (about 8 MB of patches). This runs on the
// main thread on every collapse and layout change, so the whole document must build quickly.
#include "benchrepository.h"
#include "documents/changesetdocument.h"
#include "documents/intralinediff.h"
#include "documents/sectionrebuild.h"
#include "documents/sidebysidedocument.h"
#include "mainthreadturns.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// The branch's entries repeated until their patches fill the whole document budget (8 MiB), the
// largest document the application ever builds.
const QList<ChangeSetDocument::Entry> &budgetEntries()
{
    static const QList<ChangeSetDocument::Entry> entries = [] {
        QList<ChangeSetDocument::Entry> result;
        const QList<ChangeSetDocument::Entry> &source = BenchRepository::documentEntries();
        qint64 remaining = ChangeSetDocument::maxDocumentSize;
        bool added = true;
        for (int round = 0; added; ++round) {
            added = false;
            for (ChangeSetDocument::Entry entry : source) {
                const qint64 bytes = entry.body.toUtf8().size();
                if (entry.isPlaceholder || bytes > remaining)
                    continue;
                remaining -= bytes;
                entry.file.path += QStringLiteral("~%1").arg(round);
                result.append(entry);
                added = true;
            }
        }
        return result;
    }();
    return entries;
}

long minorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double patchMegabytes(const QList<ChangeSetDocument::Entry> &entries)
{
    qint64 bytes = 0;
    for (const ChangeSetDocument::Entry &entry : entries) {
        if (!entry.isPlaceholder)
            bytes += entry.body.toUtf8().size();
    }
    return double(bytes) / 1e6;
}

// Every other file collapsed, as after reviewing half of the branch.
QSet<QString> everyOtherPath(const QList<ChangeSetDocument::Entry> &entries)
{
    QSet<QString> paths;
    for (qsizetype i = 0; i < entries.size(); i += 2)
        paths.insert(entries.at(i).file.path);
    return paths;
}

void BM_BuildSideBySide(benchmark::State &state)
{
    const QList<ChangeSetDocument::Entry> &entries =
        state.range(2) == 0 ? BenchRepository::documentEntries() : budgetEntries();
    if (entries.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const DiffLayoutMode layout = state.range(0) == 0 ? DiffLayoutMode::split : DiffLayoutMode::unified;
    const QSet<QString> collapsed = state.range(1) == 0 ? QSet<QString>() : everyOtherPath(entries);
    const bool markChangedWords = state.range(3) != 0;
    state.SetLabel(QStringLiteral("%1%2%3%4")
                       .arg(rawValue(layout),
                            collapsed.isEmpty() ? QString() : QStringLiteral(", half collapsed"),
                            state.range(2) == 0 ? QString() : QStringLiteral(", repeated to 8 MiB"),
                            markChangedWords ? QString() : QStringLiteral(", without changed words"))
                       .toStdString());
    int rows = 0;
    // Memory the allocator hands back to the system is faulted in afresh by the next build, which
    // costs more than the build itself on some machines: how often that happens shows here.
    const long faultsBefore = minorPageFaults();
    for (auto _ : state) {
        const SideBySideDocument document =
            SideBySideDocument::build(entries, collapsed, layout, markChangedWords);
        rows = document.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["page_faults_per_build"] =
        double(minorPageFaults() - faultsBefore) / double(state.iterations());
    const SideBySideDocument document =
        SideBySideDocument::build(entries, collapsed, layout, markChangedWords);
    state.counters["rows"] = double(rows);
    state.counters["markedRows"] = double(document.changedRows.size());
    state.counters["files"] = double(entries.size());
    state.counters["patchMB"] = patchMegabytes(entries);
}

double median(const QList<double> &values)
{
    return MainThreadTurns::Turns::percentile(values, 0.5);
}

// What the changed words add to the document build, read robustly on a busy machine: builds with
// and without the marks alternate (which of the two goes first alternates too), each timed in the
// thread's CPU time, and the figures are medians over many rounds, the ratio the median of each
// round's own ratio. Arguments: layout (0 split, 1 unified), entries (0 the branch's, 1 repeated
// to the document budget).
void BM_ChangedWordsCost(benchmark::State &state)
{
    const QList<ChangeSetDocument::Entry> &entries =
        state.range(1) == 0 ? BenchRepository::documentEntries() : budgetEntries();
    if (entries.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const DiffLayoutMode layout = state.range(0) == 0 ? DiffLayoutMode::split : DiffLayoutMode::unified;
    state.SetLabel(
        QStringLiteral("%1%2")
            .arg(rawValue(layout), state.range(1) == 0 ? QString() : QStringLiteral(", repeated to 8 MiB"))
            .toStdString());
    const auto timedBuild = [&](bool markChangedWords) {
        const double start = MainThreadTurns::threadCpuMs();
        const SideBySideDocument document = SideBySideDocument::build(entries, {}, layout, markChangedWords);
        benchmark::DoNotOptimize(document.rowCount());
        return MainThreadTurns::threadCpuMs() - start;
    };
    QList<double> without;
    QList<double> with;
    QList<double> ratios;
    for (auto _ : state) {
        const bool marksFirst = state.iterations() % 2 == 1;
        const double first = timedBuild(marksFirst);
        const double second = timedBuild(!marksFirst);
        with.push_back(marksFirst ? first : second);
        without.push_back(marksFirst ? second : first);
        ratios.push_back(with.back() / without.back());
    }
    state.counters["without_marks_ms"] = median(without);
    state.counters["with_marks_ms"] = median(with);
    state.counters["marks_cost_pct"] = (median(ratios) - 1) * 100;
    state.counters["rounds"] = double(with.size());
}

// The word comparison alone, over every deleted and added line the split layout pairs in a row
// (argument 0), or over each deleted line with the added line of another row, as when a block is
// rewritten (argument 1).
void BM_CompareChangedLines(benchmark::State &state)
{
    const QList<ChangeSetDocument::Entry> &entries = BenchRepository::documentEntries();
    if (entries.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const SideBySideDocument document = SideBySideDocument::build(entries, {}, DiffLayoutMode::split, false);
    const QStringList left = document.column(Side::left).text.split(QLatin1Char('\n'));
    const QStringList right = document.column(Side::right).text.split(QLatin1Char('\n'));
    QList<std::pair<QString, QString>> pairs;
    for (int i = 0; i < document.rowCount(); ++i) {
        if (document.column(Side::left).kinds.at(i) == SideBySideDocument::RowKind::deletion
            && document.column(Side::right).kinds.at(i) == SideBySideDocument::RowKind::addition)
            pairs.append({left.at(i), right.at(i)});
    }
    if (state.range(0) == 1) {
        for (qsizetype i = 0; i < pairs.size(); ++i)
            pairs[i].second = pairs.at((i + 7) % pairs.size()).second;
    }
    state.SetLabel(state.range(0) == 0 ? "paired rows" : "rewritten rows");
    int marked = 0;
    for (auto _ : state) {
        marked = 0;
        for (const auto &[oldLine, newLine] : pairs)
            marked += !IntraLineDiff::compare(oldLine, newLine).isEmpty();
        benchmark::DoNotOptimize(marked);
    }
    state.counters["pairs"] = double(pairs.size());
    state.counters["markedPairs"] = double(marked);
}

void BM_BuildChangeSetDocument(benchmark::State &state)
{
    const QList<ChangeSetDocument::Entry> &entries = BenchRepository::documentEntries();
    if (entries.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    qsizetype size = 0;
    for (auto _ : state) {
        const ChangeSetDocument document = ChangeSetDocument::build(entries, {});
        size = document.text.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["files"] = double(entries.size());
}

// A collapse of a file near the end of the branch's document and the expansion back, as the
// review pane does them: only that file's rows are built again. Argument: layout (0 split,
// 1 unified).
void BM_ToggleSection(benchmark::State &state)
{
    const QList<ChangeSetDocument::Entry> &entries = BenchRepository::documentEntries();
    if (entries.size() < 5) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const DiffLayoutMode layout = state.range(0) == 0 ? DiffLayoutMode::split : DiffLayoutMode::unified;
    SideBySideDocument document = SideBySideDocument::build(entries, {}, layout);
    const QString path = entries.at(entries.size() - 5).file.path;
    QSet<QString> collapsed;
    for (auto _ : state) {
        collapsed = collapsed.isEmpty() ? QSet<QString>{path} : QSet<QString>();
        std::optional<SectionRebuild::Result> result = SectionRebuild::rebuilt(document, entries, collapsed);
        if (!result) {
            state.SkipWithError("the toggle fell back to a whole build");
            return;
        }
        document = std::move(result->document);
    }
    state.SetLabel(rawValue(layout).toStdString());
    state.counters["rows"] = double(document.rowCount());
}

} // namespace

// Arguments: layout (0 split, 1 unified), collapsed (0 none, 1 every other file), entries (0 the
// branch's, 1 repeated to the document budget), changed words (0 not marked, 1 marked as always in
// the application). Each build with marks runs beside the same build without them, so the cost
// of the marks reads as the ratio of the two.
BENCHMARK(BM_BuildSideBySide)
    ->Args({0, 0, 0, 0})
    ->Args({0, 0, 0, 1})
    ->Args({1, 0, 0, 0})
    ->Args({1, 0, 0, 1})
    ->Args({0, 1, 0, 1})
    ->Args({1, 1, 0, 1})
    ->Args({0, 0, 1, 0})
    ->Args({0, 0, 1, 1})
    ->Args({1, 0, 1, 0})
    ->Args({1, 0, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_ChangedWordsCost)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0);
BENCHMARK(BM_CompareChangedLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToggleSection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BuildChangeSetDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
