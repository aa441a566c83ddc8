// The code view with the unified review of the 600-file benchmark branch (about 8 MB), offscreen:
// how soon the text is shown, how soon it is styled, the longest main-thread stall while the
// styled text is applied, and scrolling top to bottom in page steps.
#include "benchrepository.h"
#include "codeview/clickroutingtextview.h"
#include "codeview/codetextview.h"
#include "codeview/codetextviewcoordinator.h"
#include "codeview/codeviewdevwindow.h"
#include "documents/sidebysidedocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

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
        inputs.text = review.document.rightText;
        inputs.contentKind = CodeContentKind::diff;
        inputs.rowKinds = review.document.rightKinds;
        inputs.primaryLineMap = review.document.rightFileLines;
        inputs.secondaryLineMap = review.document.leftFileLines;
        inputs.highlightSpans = CodeViewDevWindow::highlightSpans(review.document, review.entries);
        inputs.sectionHeaders = CodeViewDevWindow::sectionHeaderModels(review.document);
        return review;
    }();
    return result;
}

double ms(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Milliseconds of CPU the calling thread has used: on a loaded machine wall-clock turns also
// count the time the main thread waited for a core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

void BM_CodeViewLargeReview(benchmark::State &state)
{
    const Review &data = review();
    if (data.inputs.text.isEmpty()) {
        state.SkipWithError("benchmark repository unavailable");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();

        // Plain text: make the view and paint it once.
        auto view = std::make_unique<CodeTextView>(data.inputs);
        view->resize(1200, 900);
        view->show();
        view->textView()->viewport()->repaint();
        const double plainShown = ms(total);
        CodeTextView::Coordinator *coordinator = view->coordinator();

        // Until the whole document and the styled text are in, every turn of the event loop
        // (queued results, their application, the paints they cause) is one stall.
        // The turn that swaps in the whole document is counted apart from those that apply
        // the styled text.
        double wholeDocument = coordinator->isShowingPreview() ? -1 : plainShown;
        double swapStall = 0;
        double swapCpu = 0;
        double maxStall = 0;
        double maxStallCpu = 0;
        while (coordinator->appliedStyledGeneration() != coordinator->renderID()) {
            const bool wasPreview = coordinator->isShowingPreview();
            QElapsedTimer turn;
            turn.start();
            const double cpu = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            view->textView()->viewport()->repaint();
            if (wasPreview && !coordinator->isShowingPreview()) {
                swapStall = ms(turn);
                swapCpu = threadCpuMs() - cpu;
                wholeDocument = ms(total);
            } else {
                maxStall = std::max(maxStall, ms(turn));
                maxStallCpu = std::max(maxStallCpu, threadCpuMs() - cpu);
            }
            if (ms(total) > 600'000)
                break;
        }
        const double styled = ms(total);

        // Page steps from top to bottom, each painted.
        QScrollBar *bar = view->textView()->verticalScrollBar();
        bar->setValue(0);
        QCoreApplication::processEvents();
        int steps = 0;
        double worstStep = 0;
        double worstStepCpu = 0;
        const double scrollCpu = threadCpuMs();
        QElapsedTimer scrolling;
        scrolling.start();
        while (bar->value() < bar->maximum()) {
            QElapsedTimer step;
            step.start();
            const double cpu = threadCpuMs();
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            view->textView()->viewport()->repaint();
            QCoreApplication::processEvents();
            worstStep = std::max(worstStep, ms(step));
            worstStepCpu = std::max(worstStepCpu, threadCpuMs() - cpu);
            ++steps;
        }
        const double scrollTotal = ms(scrolling);
        const double scrollTotalCpu = threadCpuMs() - scrollCpu;

        state.SetIterationTime(styled / 1000.0);
        state.counters["rows"] = data.document.rowCount();
        state.counters["chars_MB"] = data.inputs.text.size() / 1e6;
        state.counters["plain_shown_ms"] = plainShown;
        state.counters["whole_document_ms"] = wholeDocument;
        state.counters["styled_applied_ms"] = styled;
        state.counters["document_swap_stall_ms"] = swapStall;
        state.counters["document_swap_cpu_ms"] = swapCpu;
        state.counters["max_styling_stall_ms"] = maxStall;
        state.counters["max_styling_stall_cpu_ms"] = maxStallCpu;
        state.counters["page_steps"] = steps;
        state.counters["step_mean_ms"] = steps ? scrollTotal / steps : 0;
        state.counters["step_max_ms"] = worstStep;
        state.counters["step_mean_cpu_ms"] = steps ? scrollTotalCpu / steps : 0;
        state.counters["step_max_cpu_ms"] = worstStepCpu;
        view.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_CodeViewLargeReview)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A font-size change of the styled review: instant on the main thread.
void BM_CodeViewFontSizeChange(benchmark::State &state)
{
    const Review &data = review();
    if (data.inputs.text.isEmpty()) {
        state.SkipWithError("benchmark repository unavailable");
        return;
    }
    CodeTextView::Inputs inputs = data.inputs;
    auto view = std::make_unique<CodeTextView>(inputs);
    view->resize(1200, 900);
    view->show();
    CodeTextView::Coordinator *coordinator = view->coordinator();
    while (coordinator->appliedStyledGeneration() != coordinator->renderID())
        QCoreApplication::processEvents();
    for (auto _ : state) {
        inputs.fontSize = inputs.fontSize == 13 ? 15 : 13;
        view->update(inputs);
        view->textView()->viewport()->repaint();
    }
}
BENCHMARK(BM_CodeViewFontSizeChange)->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
