// The code view with the unified review of the 600-file benchmark branch (about 8 MB), offscreen:
// how soon the text is shown, how soon the rows in view and then the whole review are styled
// (beside highlight.js alone on the same file texts, measured in the same run), the main-thread
// stalls meanwhile, scrolling top to bottom in page steps, and switching the appearance.
#include "benchrepository.h"
#include "codeview/coderenderer.h"
#include "codeview/coderenderqueue.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "documents/sidebysidedocument.h"
#include "highlightbaseline.h"
#include "highlighting/codestyling.h"
#include "mainthreadturns.h"
#include "review/panepresentation.h"
#include "turnprofiler.h"
#include "visibleformats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using namespace MainThreadTurns;

struct Review {
    SideBySideDocument document;
    QList<ChangeSetDocument::Entry> entries;
    CodeTextView::Inputs inputs;
};

const Review &review()
{
    static const Review result = [] {
        Review review;
        review.entries = BenchRepository::documentEntries();
        if (review.entries.isEmpty())
            return review;
        review.document = SideBySideDocument::build(review.entries, {}, DiffLayoutMode::unified);
        CodeTextView::Inputs &inputs = review.inputs;
        inputs.render.text = review.document.column(Side::right).text;
        inputs.render.contentKind = CodeContentKind::diff;
        inputs.render.rowKinds = review.document.column(Side::right).kinds;
        inputs.render.primaryLineMap = review.document.column(Side::right).fileLines;
        inputs.render.secondaryLineMap = review.document.column(Side::left).fileLines;
        inputs.render.highlightSpans =
            PanePresentation::highlightSpans(review.document, review.entries, Side::right);
        inputs.sectionHeaders = PanePresentation::sectionHeaderModels(review.document);
        return review;
    }();
    return result;
}

/// highlight.js alone on the file texts the review's spans hand to the highlighter.
HighlightBaseline::Result highlightJsAlone(const Review &data)
{
    QList<HighlightBaseline::Text> texts;
    for (const CodeHighlightSpan &span : data.inputs.render.highlightSpans) {
        for (const std::optional<QString> &text : {span.primaryText, span.secondaryText}) {
            if (text && CodeStyling::isWithinSizeLimit(*text))
                texts.append({*text, span.language});
        }
    }
    return HighlightBaseline::measure(texts);
}

// How the benchmark reads the view; the only place that knows its inner objects.
CodeTextArea *textOf(CodeTextView *view)
{
    return view->textArea();
}
bool isFullyStyled(CodeTextView *view)
{
    return view->renderer()->isFullyStyled();
}
/// A code view on screen, as the review pane has it while the change set loads: its highlighter
/// is started by then.
std::unique_ptr<CodeTextView> waitingView()
{
    auto view = std::make_unique<CodeTextView>();
    view->resize(1200, 900);
    view->setInputs({});
    view->show();
    view->renderer()->renderQueue()->waitForIdle();
    QCoreApplication::processEvents();
    return view;
}
void show(CodeTextView *view, const CodeTextView::Inputs &inputs)
{
    view->setInputs(inputs);
}
void setAppearance(CodeTextView *view, Palette::Appearance appearance)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Palette::color(Palette::Color::textBackground, appearance));
    view->setPalette(palette);
}

/// Turns the event loop until the view is fully styled again, recording every turn; the
/// milliseconds it took.
double styleCompletely(CodeTextView *view, Turns &turns)
{
    QElapsedTimer total;
    total.start();
    // A restyle may still be queued: it starts with the first turn.
    do {
        timedTurn(turns);
    } while (!isFullyStyled(view) && ms(total) < 600'000);
    return ms(total);
}

void BM_CodeViewLargeReview(benchmark::State &state)
{
    const Review &data = review();
    if (data.inputs.render.text.isEmpty()) {
        state.SkipWithError("benchmark repository unavailable");
        return;
    }
    const HighlightBaseline::Result alone = highlightJsAlone(data);
    for (auto _ : state) {
        auto view = waitingView();
        QElapsedTimer total;
        total.start();

        // Plain text: the review goes in and is painted once.
        Turns showing{"show"};
        CodeTextArea *text = textOf(view.get());
        timedWork(showing, [&] {
            show(view.get(), data.inputs);
            text->viewport()->repaint();
        });
        const double plainShown = ms(total);

        // Every turn of the event loop until the review is styled is one possible stall; the
        // formats of the rows in view after each turn tell when they were styled. Paints happen
        // in the turns, as in the application.
        Turns styling{"styling"};
        QList<std::pair<double, QList<QList<QTextLayout::FormatRange>>>> seen;
        while (!isFullyStyled(view.get()) && ms(total) < 600'000) {
            if (timedTurn(styling))
                seen.append({ms(total), visibleFormats(text)});
        }
        const double styled = ms(total);
        const auto finalFormats = visibleFormats(text);
        double visibleStyled = plainShown;
        for (qsizetype i = seen.size() - 1; i >= 0 && seen.at(i).second == finalFormats; --i)
            visibleStyled = seen.at(i).first;

        // Page steps from top to bottom, each painted.
        QScrollBar *bar = text->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        Turns paging{"page_step"};
        auto *profiler = static_cast<ProfiledApplication *>(qApp);
        while (bar->value() < bar->maximum()) {
            timedWork(paging, [&] {
                profiler->section("page step",
                                  [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
                profiler->section("repaint", [&] { text->viewport()->repaint(); });
                profiler->section("events", [&] { QCoreApplication::processEvents(); });
            });
        }

        // The appearance switches in the middle of the review, and back.
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        Turns switching{"appearance"};
        timedWork(switching, [&] { setAppearance(view.get(), Palette::Appearance::dark); });
        const double toDark = styleCompletely(view.get(), switching);
        timedWork(switching, [&] { setAppearance(view.get(), Palette::Appearance::light); });
        const double toLight = styleCompletely(view.get(), switching);

        state.SetIterationTime(styled / 1000.0);
        state.counters["rows"] = data.document.rowCount();
        state.counters["chars_MB"] = data.inputs.render.text.size() / 1e6;
        state.counters["plain_shown_ms"] = plainShown;
        state.counters["visible_styled_after_plain_ms"] = visibleStyled - plainShown;
        state.counters["styled_ms"] = styled;
        state.counters["hljs_alone_ms"] = alone.meanMs;
        state.counters["hljs_alone_texts"] = alone.texts;
        if (alone.meanMs > 0)
            state.counters["styled_to_hljs_ratio"] = styled / alone.meanMs;
        showing.report(state, "show");
        styling.report(state, "styling");
        paging.report(state, "page_step");
        switching.report(state, "appearance");
        state.counters["appearance_restyled_ms"] = std::max(toDark, toLight);
        view.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_CodeViewLargeReview)
    ->Iterations(1)
    ->Repetitions(qEnvironmentVariableIntValue("CENDRY_BENCH_REPETITIONS") > 0
                      ? qEnvironmentVariableIntValue("CENDRY_BENCH_REPETITIONS")
                      : 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A font-size change of the styled review: instant on the main thread.
void BM_CodeViewFontSizeChange(benchmark::State &state)
{
    const Review &data = review();
    if (data.inputs.render.text.isEmpty()) {
        state.SkipWithError("benchmark repository unavailable");
        return;
    }
    CodeTextView::Inputs inputs = data.inputs;
    auto view = waitingView();
    show(view.get(), inputs);
    while (!isFullyStyled(view.get()))
        QCoreApplication::processEvents();
    for (auto _ : state) {
        inputs.render.fontSize = inputs.render.fontSize == 13 ? 15 : 13;
        show(view.get(), inputs);
        textOf(view.get())->viewport()->repaint();
    }
}
BENCHMARK(BM_CodeViewFontSizeChange)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ProfiledApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
