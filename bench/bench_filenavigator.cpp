// The file navigator, each figure beside a reference measured in the same run:
// - the model of 10,000 files built as a tree and as a flat list, beside a QStandardItemModel
//   holding the same 10,000 paths in a flat list (the plain way to list them);
// - each keystroke of a query typed into the filter over 10,000 files, model alone and the whole
//   navigator on screen (filter, rows again, selection, paint), beside a case-insensitive
//   substring test of every path;
// - a jump to a file on the 600-file branch until its rows are on screen with their styling,
//   beside the same scroll asked for directly (what a change jump does);
// - the navigator's memory on the 600-file branch beside the review's resident set.
#include "background/viewstatesavequeue.h"
#include "benchrepository.h"
#include "codeview/coderenderer.h"
#include "codeview/coderenderqueue.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "foundation/memoryrelease.h"
#include "mainthreadturns.h"
#include "processmemory.h"
#include "review/contentpaneview.h"
#include "review/filenavigatorbinding.h"
#include "review/filenavigatormodel.h"
#include "review/widgets/filenavigatorview.h"
#include "turnprofiler.h"

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

using MainThreadTurns::ms;

constexpr int largeFileCount = 10'000;

// 10,000 paths as a monorepo has them: packages of folders of folders, names that share words.
QList<FileNavigatorModel::File> largeFiles()
{
    static const QStringList packages{"runtime-core",  "runtime-dom",     "reactivity", "compiler-sfc",
                                      "compiler-core", "server-renderer", "shared",     "devtools"};
    static const QStringList folders{"src",       "src/components",     "src/helpers", "src/transforms",
                                     "__tests__", "src/renderer/nodes", "types",       "docs/guide"};
    static const QStringList words{"renderer", "scheduler", "component",  "props",
                                   "slots",    "emit",      "directive",  "hydration",
                                   "suspense", "teleport",  "transition", "keepAlive"};
    QList<FileNavigatorModel::File> files;
    files.reserve(largeFileCount);
    for (int i = 0; i < largeFileCount; ++i) {
        const QString path = QStringLiteral("packages/%1/%2/%3%4.ts")
                                 .arg(packages.at(i % packages.size()), folders.at((i / 8) % folders.size()),
                                      words.at((i / 64) % words.size()))
                                 .arg(i);
        files.append(FileNavigatorModel::File{.path = path,
                                              .status = i % 7 == 0 ? GitFileStatus::added()
                                                                   : GitFileStatus::modified(),
                                              .additions = i % 40,
                                              .deletions = i % 13,
                                              .isReviewed = i % 3 == 0,
                                              .commentCount = i % 50 == 0 ? 2 : 0});
    }
    return files;
}

void BM_NavigatorModelBuild(benchmark::State &state)
{
    const QList<FileNavigatorModel::File> files = largeFiles();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QStandardItemModel reference;
        for (const FileNavigatorModel::File &file : files)
            reference.appendRow(new QStandardItem(file.path));
        const double referenceMs = ms(timer);

        timer.restart();
        FileNavigatorModel tree;
        tree.setFiles(files);
        const double treeMs = ms(timer);
        timer.restart();
        FileNavigatorModel flat;
        flat.setFlat(true);
        flat.setFiles(files);
        const double flatMs = ms(timer);

        state.SetIterationTime(treeMs / 1000.0);
        state.counters["files"] = double(files.size());
        state.counters["tree_ms"] = treeMs;
        state.counters["flat_ms"] = flatMs;
        state.counters["reference_standard_model_ms"] = referenceMs;
        state.counters["tree_to_reference_ratio"] = treeMs / referenceMs;
    }
}
BENCHMARK(BM_NavigatorModelBuild)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NavigatorKeystroke(benchmark::State &state)
{
    const QList<FileNavigatorModel::File> files = largeFiles();
    const QString query = QStringLiteral("rcrender");
    for (auto _ : state) {
        // The reference: every path tested for the typed text, as a plain substring filter does.
        double referenceWorst = 0;
        int kept = 0;
        for (qsizetype length = 1; length <= query.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            const QString typed = query.left(length);
            kept = 0;
            for (const FileNavigatorModel::File &file : files)
                kept += file.path.contains(typed, Qt::CaseInsensitive) ? 1 : 0;
            referenceWorst = std::max(referenceWorst, ms(timer));
        }
        benchmark::DoNotOptimize(kept);

        FileNavigatorModel model;
        model.setFiles(files);
        double modelWorst = 0;
        double modelTotal = 0;
        for (qsizetype length = 1; length <= query.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            model.setFilter({.query = query.left(length)});
            const double took = ms(timer);
            modelWorst = std::max(modelWorst, took);
            modelTotal += took;
        }

        // The whole navigator on screen: the field's text, the rows again, the best match selected
        // and scrolled to, and the list painted.
        FileNavigatorView view;
        view.resize(320, 900);
        view.show();
        view.setFiles(files);
        QCoreApplication::processEvents();
        double viewWorst = 0;
        double viewTotal = 0;
        for (qsizetype length = 1; length <= query.size(); ++length) {
            QElapsedTimer timer;
            timer.start();
            view.filterField()->setText(query.left(length));
            view.list()->viewport()->repaint();
            const double took = ms(timer);
            viewWorst = std::max(viewWorst, took);
            viewTotal += took;
        }
        // Clearing the query lists everything again, folders open.
        QElapsedTimer clearing;
        clearing.start();
        view.filterField()->clear();
        view.list()->viewport()->repaint();
        const double clearMs = ms(clearing);

        state.SetIterationTime(viewWorst / 1000.0);
        state.counters["files"] = double(files.size());
        state.counters["listed_at_end"] = double(model.listedPaths().size());
        state.counters["model_keystroke_worst_ms"] = modelWorst;
        state.counters["model_keystroke_mean_ms"] = modelTotal / double(query.size());
        state.counters["view_keystroke_worst_ms"] = viewWorst;
        state.counters["view_keystroke_mean_ms"] = viewTotal / double(query.size());
        state.counters["view_clear_ms"] = clearMs;
        state.counters["reference_substring_worst_ms"] = referenceWorst;
        state.counters["view_worst_to_reference_ratio"] = viewWorst / referenceWorst;
    }
}
BENCHMARK(BM_NavigatorKeystroke)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Asks for a scroll and turns the event loop until the main view has moved its top to the row and
// painted it. The whole review is styled before the jumps, so the painted rows have their colours.
double untilShown(ContentPaneView &pane, int row, const std::function<void()> &ask)
{
    QElapsedTimer timer;
    timer.start();
    ask();
    CodeTextArea *text = pane.codeArea()->mainView()->textArea();
    while (pane.state().topDocumentLine() != row && ms(timer) < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    text->viewport()->repaint();
    return ms(timer);
}

void BM_NavigatorOnTheLargeBranch(benchmark::State &state)
{
    const QString folder = BenchRepository::folder();
    const GitChangeContext &context = BenchRepository::changeSet();
    if (folder.isEmpty() || context.files.isEmpty()) {
        state.SkipWithError("benchmark repository unavailable");
        return;
    }
    for (auto _ : state) {
        auto pane = std::make_unique<ContentPaneView>();
        pane->resize(1400, 900);
        pane->show();
        pane->setChangeTree(folder, AppState::ChangeTreeState::loaded(context));
        QElapsedTimer loading;
        loading.start();
        const auto isStyled = [&] {
            const SideBySideDocument *document = pane->state().document();
            return document && !pane->state().entryTextsPending()
                   && pane->codeArea()->mainView()->textArea()->rowCount() == document->rowCount()
                   && pane->codeArea()->mainView()->renderer()->isFullyStyled();
        };
        while (!isStyled() && ms(loading) < 600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        MemoryRelease::waitForPendingRelease();
        QCoreApplication::processEvents();

        // The review's memory with the navigator hidden, then shown.
        const double residentReview = ProcessMemory::residentMiB();
        pane->setShowFileNavigator(true);
        QCoreApplication::processEvents();
        pane->fileNavigator()->list()->viewport()->repaint();
        const double residentShown = ProcessMemory::residentMiB();
        // All the navigator holds, model included: more navigators fed the same files, on screen,
        // measured once the review's own work has settled (its styling frees memory meanwhile).
        for (const Side side : bothSides)
            pane->codeArea()->view(side)->renderer()->renderQueue()->waitForIdle();
        QThreadPool::globalInstance()->waitForDone();
        MemoryRelease::waitForPendingRelease();
        QCoreApplication::processEvents();
        constexpr int copies = 5;
        const double heapBeforeCopies = ProcessMemory::heap().inUseMiB;
        std::vector<std::unique_ptr<FileNavigatorView>> navigators;
        for (int copy = 0; copy < copies; ++copy) {
            auto &navigator = navigators.emplace_back(std::make_unique<FileNavigatorView>());
            navigator->setFiles(pane->fileNavigator()->model().files());
            navigator->resize(300, 900);
            navigator->show();
            navigator->list()->viewport()->repaint();
        }
        const double navigatorHeap = (ProcessMemory::heap().inUseMiB - heapBeforeCopies) / copies;
        navigators.clear();

        // Jumps to files far apart, from the navigator and (the reference) by a scroll request.
        const QList<SideBySideDocument::Section> sections = pane->state().document()->sections;
        double jumpWorst = 0;
        double referenceWorst = 0;
        double jumpTotal = 0;
        double referenceTotal = 0;
        int jumps = 0;
        for (const double at : {0.5, 0.9, 0.1, 0.75, 0.3}) {
            const SideBySideDocument::Section &target =
                sections.at(qsizetype(at * double(sections.size() - 1)));
            const SideBySideDocument::Section &away =
                sections.at(qsizetype((1.0 - at) * double(sections.size() - 1)));
            untilShown(*pane, away.headerLine, [&] { pane->state().requestScroll(away.headerLine); });
            const double jump = untilShown(*pane, target.headerLine,
                                           [&] { pane->fileNavigation().showFile(target.file.path); });
            untilShown(*pane, away.headerLine, [&] { pane->state().requestScroll(away.headerLine); });
            const double reference =
                untilShown(*pane, target.headerLine, [&] { pane->state().requestScroll(target.headerLine); });
            if (pane->state().topDocumentLine() != target.headerLine
                || !pane->codeArea()->mainView()->renderer()->isFullyStyled())
                state.SkipWithError("the jump did not land on a styled header");
            jumpWorst = std::max(jumpWorst, jump);
            referenceWorst = std::max(referenceWorst, reference);
            jumpTotal += jump;
            referenceTotal += reference;
            ++jumps;
        }
        ViewStateSaveQueue::waitForPendingSaves();

        state.SetIterationTime(jumpWorst / 1000.0);
        state.counters["files"] = double(sections.size());
        state.counters["jump_worst_ms"] = jumpWorst;
        state.counters["jump_mean_ms"] = jumpTotal / jumps;
        state.counters["reference_scroll_worst_ms"] = referenceWorst;
        state.counters["reference_scroll_mean_ms"] = referenceTotal / jumps;
        state.counters["jump_to_reference_ratio"] = jumpTotal / referenceTotal;
        state.counters["rss_review_MB"] = residentReview;
        state.counters["rss_shown_added_MB"] = residentShown - residentReview;
        state.counters["navigator_heap_MB"] = navigatorHeap;
        state.counters["navigator_to_review_rss_percent"] = 100.0 * navigatorHeap / residentReview;
        pane.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_NavigatorOnTheLargeBranch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The benchmark's collapsed files and position stay out of the user's data.
    QStandardPaths::setTestModeEnabled(true);
    ProfiledApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
