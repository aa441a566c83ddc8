// Highlighting and styling as a code view's render queue does it: one large source file through
// the highlight.js worker (compared with highlight.js run directly in node), and the whole
// unified review of a 600-file branch with every file highlighted in context.
#include "benchrepository.h"
#include "documents/sidebysidedocument.h"
#include "highlightbaseline.h"
#include "highlighting/codestyling.h"
#include "highlighting/nodesyntaxhighlighter.h"
#include "highlighting/stylingpass.h"
#include "review/panepresentation.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <benchmark/benchmark.h>
#include <chrono>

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

void BM_StyleUnifiedReview(benchmark::State &state)
{
    const UnifiedReview &review = unifiedReview();
    if (review.document.rowCount() == 0) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    // Cold: a new review whose files the highlighter has not seen. Warm: the same review
    // restyled, as after a comment or a change of focus.
    const bool warm = state.range(1) != 0;
    NodeSyntaxHighlighter::Options options;
    options.maxWorkers = int(state.range(0));
    if (!warm)
        options.cacheBytes = 0;
    std::unique_ptr<SyntaxHighlighter> highlighter = NodeSyntaxHighlighter::create(options);
    if (!highlighter) {
        state.SkipWithError("the highlighter worker does not start");
        return;
    }
    const SideBySideDocument &doc = review.document;
    RenderRequest request;
    request.text = doc.column(Side::right).text;
    request.contentKind = CodeContentKind::diff;
    request.rowKinds = doc.column(Side::right).kinds;
    request.highlightSpans = review.spans;
    request.primaryLineMap = doc.column(Side::right).fileLines;
    request.secondaryLineMap = doc.column(Side::left).fileLines;
    if (warm)
        StylingPass::styleAll(request, highlighter);
    qsizetype formattedRows = 0;
    for (auto _ : state) {
        const StyledText styled = StylingPass::styleAll(request, highlighter);
        formattedRows = 0;
        for (const StyledText::Row &row : styled.rows)
            formattedRows += row.formats.isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(formattedRows);
    }
    // highlight.js alone on the same file texts, in one node process.
    static const double alone = [&] {
        QList<HighlightBaseline::Text> texts;
        for (const CodeHighlightSpan &span : std::as_const(review.spans)) {
            for (const std::optional<QString> &text : {span.primaryText, span.secondaryText}) {
                if (text && CodeStyling::isWithinSizeLimit(*text))
                    texts.append({*text, span.language});
            }
        }
        return HighlightBaseline::measure(texts).meanMs;
    }();
    state.counters["hljsAloneMs"] = alone;
    state.counters["documentMB"] = double(doc.column(Side::right).text.toUtf8().size()) / 1e6;
    state.counters["fileTextsMB"] = double(review.fileTextBytes) / 1e6;
    state.counters["rows"] = double(doc.rowCount());
    state.counters["formattedRows"] = double(formattedRows);
    state.counters["spans"] = double(review.spans.size());
}

} // namespace

BENCHMARK(BM_HighlightSourceFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
// Arguments: the number of worker processes the highlighter may use; 0 cold, 1 warm (restyle).
BENCHMARK(BM_StyleUnifiedReview)
    ->ArgNames({"workers", "warm"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
