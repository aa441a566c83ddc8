// The review pane on the 600-file benchmark branch, offscreen, in one run: the document entries
// loaded alone (the reference), then the pane opening the same change set — until the document
// is shown, until the rows in view are styled and until everything is — with every main-thread
// turn timed; collapsing and expanding a file near the end; and the resident memory with the
// review open and styled beside the bytes of its patches, and what the highlighter's workers hold
// once their idle time is over. Without --benchmark_filter each layout
// runs in a process of its own, so that its memory is not the other's high water.
#include "background/viewstatesavequeue.h"
#include "benchrepository.h"
#include "codeview/coderenderer.h"
#include "codeview/coderenderqueue.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "documents/documententries.h"
#include "foundation/memoryrelease.h"
#include "mainthreadturns.h"
#include "processmemory.h"
#include "review/contentpaneview.h"
#include "review/loading/viewstatesaver.h"
#include "turnprofiler.h"
#include "visibleformats.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

namespace {

using namespace MainThreadTurns;

// The document is on screen once the main code view shows its text.
bool isShown(ContentPaneView &pane)
{
    const SideBySideDocument *document = pane.state().document();
    const CodeTextArea *text = pane.codeArea()->mainView()->textArea();
    return document && text->rowCount() > 1
           && (text->text().constData() == document->column(Side::right).text.constData()
               || text->text().constData() == document->column(Side::left).text.constData());
}

/// True once the main code view shows the text of a document other than `before`, in which the
/// file is collapsed or expanded as asked (the header stays where the reader had it).
bool showsToggled(ContentPaneView &pane, const SideBySideDocument *before, const QString &path,
                  bool collapsed)
{
    const SideBySideDocument *document = pane.state().document();
    const auto section = document && document != before ? document->sectionForPath(path) : std::nullopt;
    const CodeTextArea *text = pane.codeArea()->mainView()->textArea();
    return section && section->isCollapsed == collapsed
           && text->text().constData() == document->column(Side::right).text.constData();
}

/// Collapses or expands the file and turns the event loop until the code view shows the new
/// document.
double toggle(ContentPaneView &pane, const QString &path, Turns &turns)
{
    QElapsedTimer timer;
    timer.start();
    auto *profiler = static_cast<ProfiledApplication *>(qApp);
    const SideBySideDocument *before = pane.state().document();
    const bool collapsed = !pane.state().collapsedPaths().contains(path);
    timedWork(turns, [&] { profiler->section("toggle", [&] { pane.documents().toggleCollapse(path); }); });
    while (!showsToggled(pane, before, path, collapsed) && ms(timer) < 60'000)
        timedTurn(turns);
    pane.codeArea()->mainView()->textArea()->viewport()->repaint();
    return ms(timer);
}

void BM_ReviewPaneLargeBranch(benchmark::State &state, DiffLayoutMode layout)
{
    const QString folder = BenchRepository::folder();
    const GitChangeContext &context = BenchRepository::changeSet();
    if (folder.isEmpty() || context.files.isEmpty()) {
        state.SkipWithError("benchmark repository unavailable");
        return;
    }
    // The first load in a process reads the repository's files from the disk: the reference and
    // the pane's load both find them in the cache, as a user's second look at a branch does.
    static const bool warmed = !GitChangeSet::loadDocumentEntries(context).isEmpty();
    Q_UNUSED(warmed);
    for (auto _ : state) {
        // The reference: the entries alone, as the pane's background load runs them.
        QElapsedTimer alone;
        alone.start();
        QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context);
        const double entriesAlone = ms(alone);
        const qsizetype fileCount = entries.size();
        double patchBytes = 0;
        for (const ChangeSetDocument::Entry &entry : entries)
            patchBytes += entry.body.toUtf8().size();
        // The pane's memory is measured without this copy of its texts.
        entries.clear();

        const double residentBefore = ProcessMemory::residentMiB();
        auto pane = std::make_unique<ContentPaneView>();
        pane->setDiffLayout(layout);
        pane->resize(1400, 900);
        pane->show();
        // Both views start their highlighters with the pane; the load is timed from when they are ready.
        for (const Side side : bothSides)
            pane->codeArea()->view(side)->renderer()->renderQueue()->waitForIdle();
        QCoreApplication::processEvents();

        QElapsedTimer total;
        total.start();
        Turns loading{"loading"};
        pane->setChangeTree(folder, AppState::ChangeTreeState::loaded(context));
        while (!isShown(*pane) && ms(total) < 600'000)
            timedTurn(loading);
        CodeTextArea *text = pane->codeArea()->mainView()->textArea();
        text->viewport()->repaint();
        const double shown = ms(total);
        // What the rows in view look like after each turn, from the first shown text on.
        QList<std::pair<double, QList<QList<QTextLayout::FormatRange>>>> seen;

        Turns styling{"styling"};
        const auto isStyled = [&] {
            if (pane->state().entryTextsPending())
                return false;
            for (const Side side : bothSides) {
                CodeTextView *view = pane->codeArea()->view(side);
                if (view->isVisible() && !view->renderer()->isFullyStyled())
                    return false;
            }
            return true;
        };
        while (!isStyled() && ms(total) < 600'000) {
            if (timedTurn(styling))
                seen.append({ms(total), visibleFormats(text)});
        }
        const double styled = ms(total);
        const auto finalFormats = visibleFormats(text);
        double visibleStyled = shown;
        for (qsizetype i = seen.size() - 1; i >= 0 && seen.at(i).second == finalFormats; --i)
            visibleStyled = seen.at(i).first;
        const double residentStyled = ProcessMemory::residentMiB();
        const double residentPeak = ProcessMemory::peakResidentMiB();
        // The freed memory the styled review hands back once it settles, as the view asked for
        // when its styling ended. The user reads on meanwhile: the view scrolls a page a turn
        // while the release runs, and as long again after it, for reference; then it goes back
        // to the top.
        const int releasesBefore = MemoryRelease::completedReleases();
        QElapsedTimer release;
        release.start();
        Turns settling;
        Turns reading;
        const auto scrollPage = [&](Turns &turns) {
            timedWork(turns, [&] {
                QScrollBar *bar = text->verticalScrollBar();
                bar->setValue(bar->value() + bar->pageStep());
                text->viewport()->repaint();
            });
            timedTurn(turns);
        };
        while (MemoryRelease::completedReleases() == releasesBefore && ms(release) < 10'000)
            scrollPage(settling);
        const double releaseTime = ms(release);
        MemoryRelease::waitForPendingRelease();
        const double residentSettled = ProcessMemory::residentMiB();
        const ProcessMemory::Heap heapStyled = ProcessMemory::heap();
        for (qsizetype i = 0; i < settling.wall.size() / 2; ++i)
            scrollPage(reading);
        // The highlighter's workers once their idle time is over: all but one end.
        QElapsedTimer workersSettling;
        workersSettling.start();
        const QByteArray workerScript = "highlight-worker.js";
        const int workersAfterStyling = int(ProcessMemory::childrenRunning(workerScript).size());
        while (ProcessMemory::childrenRunning(workerScript).size() > 1 && ms(workersSettling) < 15'000)
            timedTurn(reading);
        const QList<qint64> workersSettled = ProcessMemory::childrenRunning(workerScript);
        const double workersSettledMiB = ProcessMemory::childrenResidentMiB(workersSettled);
        text->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();

        // A file near the end, collapsed and expanded again.
        const QList<SideBySideDocument::Section> &sections = pane->state().document()->sections;
        const QString path = sections.at(std::max<qsizetype>(0, sections.size() - 5)).file.path;
        Turns toggling{"toggle"};
        const double collapse = toggle(*pane, path, toggling);
        const double expand = toggle(*pane, path, toggling);
        ViewStateSaveQueue::waitForPendingSaves();

        // A narrower window, as when the comments pane opens beside the review: what the views
        // hold afterwards.
        const double heapBeforeResize = ProcessMemory::heap().inUseMiB;
        pane->resize(1200, 900);
        QCoreApplication::processEvents();
        text->viewport()->repaint();
        const double heapResized = ProcessMemory::heap().inUseMiB;

        state.SetIterationTime(styled / 1000.0);
        state.counters["files"] = double(fileCount);
        state.counters["rows"] = pane->state().document()->rowCount();
        state.counters["patch_MB"] = patchBytes / 1e6;
        state.counters["entries_alone_ms"] = entriesAlone;
        state.counters["shown_ms"] = shown;
        state.counters["shown_to_entries_ratio"] = shown / entriesAlone;
        state.counters["visible_styled_ms"] = visibleStyled;
        state.counters["visible_styled_after_shown_ms"] = visibleStyled - shown;
        state.counters["highlighter_workers_after_styling"] = workersAfterStyling;
        state.counters["highlighter_workers_settled"] = double(workersSettled.size());
        state.counters["highlighter_workers_settled_MB"] = workersSettledMiB;
        state.counters["highlighter_workers_settled_after_ms"] = ms(workersSettling);
        state.counters["styled_ms"] = styled;
        state.counters["collapse_ms"] = collapse;
        state.counters["expand_ms"] = expand;
        state.counters["rss_before_MB"] = residentBefore;
        state.counters["rss_styled_MB"] = residentStyled;
        state.counters["rss_settled_MB"] = residentSettled;
        state.counters["rss_peak_MB"] = residentPeak;
        state.counters["released_after_ms"] = releaseTime;
        state.counters["heap_in_use_MB"] = heapStyled.inUseMiB;
        state.counters["heap_free_MB"] = heapStyled.freeMiB;
        state.counters["heap_added_by_resize_MB"] = heapResized - heapBeforeResize;
        state.counters["rss_to_patch_ratio"] = residentSettled / (patchBytes / 1e6 / 1.048576);
        state.counters["rss_added_to_patch_ratio"] =
            (residentSettled - residentBefore) / (patchBytes / 1e6 / 1.048576);
        loading.report(state, "loading");
        styling.report(state, "styling");
        toggling.report(state, "toggle");
        settling.report(state, "release_scroll");
        reading.report(state, "scroll");
        pane.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK_CAPTURE(BM_ReviewPaneLargeBranch, unified, DiffLayoutMode::unified)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReviewPaneLargeBranch, split, DiffLayoutMode::split)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (const int result = ProcessMemory::runEachInOwnProcess(argc, argv, {"unified", "split"}); result >= 0)
        return result;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The benchmark's collapsed files and position stay out of the user's data.
    QStandardPaths::setTestModeEnabled(true);
    ProfiledApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
