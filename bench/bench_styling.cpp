// Highlighting and styling as a code view's render queue does it: one large source file through
// the highlight.js worker (compared with highlight.js run directly in node), the whole unified
// review of a 600-file branch with every file highlighted in context (compared with highlight.js
// alone on its texts, spread over the workers used), and what the workers hold once it settled.
#include "benchrepository.h"
#include "documents/sidebysidedocument.h"
#include "highlightbaseline.h"
#include "highlighting/codestyling.h"
#include "highlighting/highlightworkerpool.h"
#include "highlighting/nodesyntaxhighlighter.h"
#include "highlighting/stylingpass.h"
#include "review/panepresentation.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <unistd.h>

namespace {

constexpr qsizetype sourceFileBytes = 1'400'000;

/// About 1.4 MB of C++: the application's own sources, repeated.
const QString &largeSourceFile()
{
    static const QString text = [] {
        const QString root = QStringLiteral(CENDRY_BENCH_DIR "/../src");
        QStringList paths;
        QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
        paths.sort();
        QString all;
        while (all.size() < sourceFileBytes && !paths.isEmpty()) {
            for (const QString &path : std::as_const(paths)) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    all += QString::fromUtf8(file.readAll());
                if (all.size() >= sourceFileBytes)
                    break;
            }
        }
        return all;
    }();
    return text;
}

/// Mean milliseconds of highlight.js highlighting the text in node itself; negative on failure.
double nodeBaselineMs(const QString &text)
{
    static const double result = HighlightBaseline::measure({{text, QStringLiteral("cpp")}}, 5).meanMs;
    return result;
}

void BM_HighlightSourceFile(benchmark::State &state)
{
    const QString &text = largeSourceFile();
    NodeSyntaxHighlighter::Options options;
    options.cacheBytes = 0; // every iteration highlights afresh
    std::unique_ptr<SyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
    if (!highlighter) {
        state.SkipWithError("the highlighter worker does not start");
        return;
    }
    highlighter->setIgnoreIllegals(true);
    highlighter->setTheme(QStringLiteral("github"));
    highlighter->highlight(text, QStringLiteral("cpp")); // warm up, as node's own figure is warm
    qsizetype rows = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::optional<StyledText> styled = highlighter->highlight(text, QStringLiteral("cpp"));
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!styled) {
            state.SkipWithError("highlighting failed");
            return;
        }
        rows = styled->rows.size();
    }
    const double workerMs = totalMs / double(state.iterations());
    const double baseline = nodeBaselineMs(text);
    state.counters["MB"] = double(text.toUtf8().size()) / 1e6;
    state.counters["rows"] = double(rows);
    state.counters["workerMs"] = workerMs;
    state.counters["nodeMs"] = baseline;
    if (baseline > 0)
        state.counters["ratioToNode"] = workerMs / baseline;
}

struct UnifiedReview {
    SideBySideDocument document;
    QList<CodeHighlightSpan> spans;
    qint64 fileTextBytes = 0;
};

/// The unified review of the benchmark branch with the spans the review pane hands over.
const UnifiedReview &unifiedReview()
{
    static const UnifiedReview review = [] {
        UnifiedReview result;
        const QList<ChangeSetDocument::Entry> &entries = BenchRepository::documentEntries();
        if (entries.isEmpty())
            return result;
        result.document = SideBySideDocument::build(entries, {}, DiffLayoutMode::unified);
        result.spans = PanePresentation::highlightSpans(result.document, entries, Side::right);
        for (const CodeHighlightSpan &span : std::as_const(result.spans)) {
            result.fileTextBytes += span.primaryText.value_or(QString()).toUtf8().size()
                                    + span.secondaryText.value_or(QString()).toUtf8().size();
        }
        return result;
    }();
    return review;
}

/// The file texts the review's spans hand to the highlighter.
QList<HighlightBaseline::Text> reviewTexts(const UnifiedReview &review)
{
    QList<HighlightBaseline::Text> texts;
    for (const CodeHighlightSpan &span : std::as_const(review.spans)) {
        for (const std::optional<QString> &text : {span.primaryText, span.secondaryText}) {
            if (text && CodeStyling::isWithinSizeLimit(*text))
                texts.append({*text, span.language});
        }
    }
    return texts;
}

/// highlight.js alone on those texts, in one node process: milliseconds of one warm run.
double highlightJsAloneMs(const UnifiedReview &review)
{
    static const double alone = HighlightBaseline::measure(reviewTexts(review)).meanMs;
    return alone;
}

/// The same at the workers' priority: what it takes when the machine's other work comes first
/// for both.
double highlightJsAloneNicedMs(const UnifiedReview &review)
{
    static const double alone = HighlightBaseline::measure(reviewTexts(review), 3, 10).meanMs;
    return alone;
}

/// highlight.js alone on the largest of those texts: no number of workers styles the review
/// faster than that one text takes.
double largestTextAloneMs(const UnifiedReview &review)
{
    static const double alone = [&] {
        HighlightBaseline::Text largest;
        for (const CodeHighlightSpan &span : std::as_const(review.spans)) {
            for (const std::optional<QString> &text : {span.primaryText, span.secondaryText}) {
                if (text && CodeStyling::isWithinSizeLimit(*text) && text->size() > largest.text.size())
                    largest = {*text, span.language};
            }
        }
        return HighlightBaseline::measure({largest}).meanMs;
    }();
    return alone;
}

RenderRequest unifiedRequest(const UnifiedReview &review)
{
    const SideBySideDocument &doc = review.document;
    RenderRequest request;
    request.text = doc.column(Side::right).text;
    request.contentKind = CodeContentKind::diff;
    request.rowKinds = doc.column(Side::right).kinds;
    request.highlightSpans = review.spans;
    request.primaryLineMap = doc.column(Side::right).fileLines;
    request.secondaryLineMap = doc.column(Side::left).fileLines;
    return request;
}

/// A field of /proc/PID/status in MiB, or the processor time of /proc/PID/stat in
/// milliseconds; 0 for a process that is gone.
double processStatusMiB(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = stat.readAll();
    // The name may hold spaces; the fields count from the last parenthesis.
    const QList<QByteArray> fields = all.mid(all.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

/// Processor time of the pool's idle workers so far, by process id.
QHash<qint64, double> workerCpu(const NodeSyntaxHighlighter &highlighter)
{
    QHash<qint64, double> cpu;
    for (const qint64 pid : highlighter.workerPool().idleProcessIds())
        cpu.insert(pid, processCpuMs(pid));
    return cpu;
}
double cpuSpentSince(const QHash<qint64, double> &before, const QHash<qint64, double> &after)
{
    double spent = 0;
    for (auto it = after.begin(); it != after.end(); ++it)
        spent += it.value() - before.value(it.key(), 0);
    return spent;
}

// The whole unified review styled by a highlighter whose pool may run `workers` processes (0:
// one per core), beside highlight.js alone on the same texts divided by the workers the stream
// used. The first styling starts from one warm worker, as a review pane's does (its highlighter
// starts with it); the timed ones from the workers the first left warm. Cold styles afresh, warm
// restyles from the highlighter's answers (a comment, a change of focus).
void BM_StyleUnifiedReview(benchmark::State &state)
{
    const UnifiedReview &review = unifiedReview();
    if (review.document.rowCount() == 0) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const bool warm = state.range(1) != 0;
    NodeSyntaxHighlighter::Options options;
    options.maxWorkers = int(state.range(0));
    options.niceness = int(state.range(2));
    // Workers stay for the whole benchmark; the idle end has its own benchmark.
    options.idleEndMs = 600'000;
    if (!warm)
        options.cacheBytes = 0;
    std::unique_ptr<NodeSyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
    if (!highlighter) {
        state.SkipWithError("the highlighter worker does not start");
        return;
    }
    std::unique_ptr<SyntaxHighlighter> slot = std::move(highlighter);
    auto *node = static_cast<NodeSyntaxHighlighter *>(slot.get());
    const RenderRequest request = unifiedRequest(review);
    const auto timed = [](const auto &work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const double firstMs = timed([&] { StylingPass::styleAll(request, slot); });
    const int firstWorkers = node->workersUsedByLastStream();
    if (warm)
        StylingPass::styleAll(request, slot);
    qsizetype formattedRows = 0;
    double totalMs = 0;
    double cpuMs = 0;
    int workersUsed = 0;
    for (auto _ : state) {
        const QHash<qint64, double> before = workerCpu(*node);
        totalMs += timed([&] {
            const StyledText styled = StylingPass::styleAll(request, slot);
            formattedRows = 0;
            for (const StyledText::Row &row : styled.rows)
                formattedRows += row.formats.isEmpty() ? 0 : 1;
            benchmark::DoNotOptimize(formattedRows);
        });
        cpuMs += cpuSpentSince(before, workerCpu(*node));
        workersUsed = std::max(workersUsed, node->workersUsedByLastStream());
    }
    const double styledMs = totalMs / double(state.iterations());
    const double alone = highlightJsAloneMs(review);
    state.counters["hljsAloneMs"] = alone;
    state.counters["largestTextAloneMs"] = largestTextAloneMs(review);
    state.counters["styledMs"] = styledMs;
    state.counters["workersUsed"] = workersUsed;
    state.counters["workerCpuMs"] = cpuMs / double(state.iterations());
    state.counters["firstStyledMs"] = firstMs;
    state.counters["firstWorkersUsed"] = firstWorkers;
    if (alone > 0 && workersUsed > 0 && !warm) {
        // The target: no slower than highlight.js alone spread evenly over the same workers.
        state.counters["ratioToAlonePerWorker"] = styledMs / (alone / workersUsed);
        state.counters["firstRatioToAlonePerWorker"] = firstMs / (alone / std::max(firstWorkers, 1));
        state.counters["cpuToAlone"] = cpuMs / double(state.iterations()) / alone;
        const double niced = highlightJsAloneNicedMs(review);
        state.counters["hljsAloneNicedMs"] = niced;
        if (niced > 0)
            state.counters["ratioToNicedAlonePerWorker"] = styledMs / (niced / workersUsed);
    }
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["documentMB"] = double(review.document.column(Side::right).text.toUtf8().size()) / 1e6;
    state.counters["fileTextsMB"] = double(review.fileTextBytes) / 1e6;
    state.counters["rows"] = double(review.document.rowCount());
    state.counters["formattedRows"] = double(formattedRows);
    state.counters["spans"] = double(review.spans.size());
}

// What the highlighter processes hold once a styled review has settled: the idle workers end
// after their idle time, one stays warm. Beside it, one fresh worker that has styled nothing.
void BM_SettledWorkerMemory(benchmark::State &state)
{
    const UnifiedReview &review = unifiedReview();
    if (review.document.rowCount() == 0) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    for (auto _ : state) {
        NodeSyntaxHighlighter::Options options;
        options.idleEndMs = 500;
        options.cacheBytes = 0;
        std::unique_ptr<SyntaxHighlighter> slot = NodeSyntaxHighlighter::create(options);
        if (!slot) {
            state.SkipWithError("the highlighter worker does not start");
            return;
        }
        auto *node = static_cast<NodeSyntaxHighlighter *>(slot.get());
        double freshMiB = 0;
        for (const qint64 pid : node->workerPool().idleProcessIds())
            freshMiB += processStatusMiB(pid, "VmRSS");
        const RenderRequest request = unifiedRequest(review);
        StylingPass::styleAll(request, slot);
        const int used = node->workersUsedByLastStream();
        double styledMiB = 0;
        for (const qint64 pid : node->workerPool().idleProcessIds())
            styledMiB += processStatusMiB(pid, "VmRSS");
        QElapsedTimer settle;
        settle.start();
        while (node->workerPool().runningCount() > 1 && settle.elapsed() < 10'000)
            QThread::msleep(20);
        QThread::msleep(1500); // the kept worker's own clean-up after its last answer
        const double settledAfter = double(settle.elapsed());
        double settledMiB = 0;
        for (const qint64 pid : node->workerPool().idleProcessIds())
            settledMiB += processStatusMiB(pid, "VmRSS");
        state.counters["workersUsed"] = used;
        state.counters["freshWorkerMB"] = freshMiB;
        state.counters["styledWorkersMB"] = styledMiB;
        state.counters["settledWorkers"] = node->workerPool().runningCount();
        state.counters["settledWorkersMB"] = settledMiB;
        state.counters["settledAfterMs"] = settledAfter;
        state.counters["targetMB"] = 120;
    }
}

} // namespace

BENCHMARK(BM_HighlightSourceFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// Arguments: the most worker processes the highlighter's pool may run (0: one per core); 0 cold,
// 1 warm (restyle); the workers' niceness (10 as in the application; 0, the benchmark's own
// priority, tells what a machine busy with other work takes from them).
BENCHMARK(BM_StyleUnifiedReview)
    ->ArgNames({"workers", "warm", "nice"})
    ->Args({1, 0, 10})
    ->Args({2, 0, 10})
    ->Args({0, 0, 10})
    ->Args({0, 0, 0})
    ->Args({0, 1, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);
BENCHMARK(BM_SettledWorkerMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
