// Find while typing, offscreen, in the review pane on the 600-file benchmark branch with a 2 MB
// one-line minified file at its top: a 20-character query is typed into the find bar, one key
// every 60 ms (a fast typist) or every 10 ms (a burst, which leaves most searches superseded),
// with the event loop running, and every main-thread turn is timed from the first key until the
// first match of the whole query is on screen (and for half a second after it). The
// reference, measured in the same run, is one plain case-insensitive QString::indexOf scan of the
// whole document's text on one thread, for the whole query and for its first letter.
#include "benchrepository.h"
#include "codeview/coderenderer.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "codeview/find/codefindbar.h"
#include "git/gitchangeset.h"
#include "mainthreadturns.h"
#include "processmemory.h"
#include "review/contentpaneview.h"
#include "review/widgets/findoverlay.h"
#include "turnprofiler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardPaths>
#include <benchmark/benchmark.h>

namespace {

using namespace MainThreadTurns;

// Twenty characters: its first letters match thousands of times in the minified line, the
// whole of it a few hundred times in the C++ files.
const QString query = QStringLiteral("return scaled + valu");

const GitChangeContext &changeSet()
{
    static const GitChangeContext context =
        GitChangeSet::load(BenchRepository::minifiedFolder(), GitDiffScope::branch())
            .repository.value_or(GitChangeContext{});
    return context;
}

/// Occurrences of the needle in the texts, counted as the plain search would: case-insensitive,
/// each one after the end of the one before.
qsizetype countPlainly(const QList<QString> &texts, const QString &needle)
{
    qsizetype count = 0;
    for (const QString &text : texts) {
        for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
            ++count;
    }
    return count;
}

/// True when a view of the pane highlights an occurrence of the whole query.
bool showsWholeQuery(ContentPaneView &pane)
{
    for (const Side side : bothSides) {
        const CodeTextArea *text = pane.codeArea()->view(side)->textArea();
        for (const CodeTextArea::Highlight &highlight : text->highlights()) {
            if (highlight.to - highlight.from == query.size()
                && QStringView(text->text())
                           .mid(highlight.from, query.size())
                           .compare(query, Qt::CaseInsensitive)
                       == 0)
                return true;
        }
    }
    return false;
}

void BM_FindWhileTyping(benchmark::State &state, DiffLayoutMode layout, int keyInterval)
{
    const QString folder = BenchRepository::minifiedFolder();
    const GitChangeContext &context = changeSet();
    if (folder.isEmpty() || context.files.isEmpty()) {
        state.SkipWithError("benchmark repository unavailable");
        return;
    }
    for (auto _ : state) {
        auto pane = std::make_unique<ContentPaneView>();
        pane->setDiffLayout(layout);
        pane->resize(1400, 900);
        pane->show();
        pane->setChangeTree(folder, AppState::ChangeTreeState::loaded(context));
        const auto isStyled = [&] {
            const SideBySideDocument *document = pane->state().document();
            if (!document || pane->state().entryTextsPending()
                || pane->codeArea()->mainView()->textArea()->rowCount() != document->rowCount())
                return false;
            for (const Side side : bothSides) {
                CodeTextView *view = pane->codeArea()->view(side);
                if (view->isVisible() && !view->renderer()->isFullyStyled())
                    return false;
            }
            return true;
        };
        QElapsedTimer loading;
        loading.start();
        while (!isStyled() && ms(loading) < 600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const SideBySideDocument &document = *pane->state().document();
        const SideBySideDocument::Section &first = document.sections.constFirst();
        if (first.file.path != QLatin1String(BenchRepository::minifiedFilePath) || first.isPlaceholder) {
            state.SkipWithError("the minified file is not the review's first file");
            return;
        }
        // Settle: no turn of the load should count as one of the search's.
        QElapsedTimer settle;
        settle.start();
        while (ms(settle) < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        // The reference: one thread, the plain search over the whole text.
        const QList<QString> texts{document.column(Side::left).text, document.column(Side::right).text};
        QElapsedTimer plain;
        plain.start();
        const qsizetype wholeCount = countPlainly(texts, query);
        const double plainWhole = ms(plain);
        plain.restart();
        const qsizetype letterCount = countPlainly(texts, query.left(1));
        const double plainLetter = ms(plain);

        pane->findOverlay()->open();
        QLineEdit *field = pane->findOverlay()->findBar()->field();
        while (ms(settle) < 1300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        Turns typing{"typing"};
        Turns after{"after"};
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        const double lastKey = double(query.size() - 1) * keyInterval;
        double shownAt = -1;
        bool seenInHighlights = false;
        while (ms(clock) < 120'000) {
            // Keys pressed while the loop was busy wait in the queue together, as a window system
            // hands them over.
            while (sent < query.size() && ms(clock) >= sent * keyInterval) {
                const QString text = query.mid(sent, 1);
                const int key =
                    text == QStringLiteral(" ") ? int(Qt::Key_Space) : int(text.toUpper().at(0).unicode());
                QCoreApplication::postEvent(field,
                                            new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                QCoreApplication::postEvent(field,
                                            new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
                ++sent;
            }
            const bool done = shownAt >= 0;
            timedTurn(done ? after : typing);
            if (done) {
                if (ms(clock) - shownAt > 500)
                    break;
                continue;
            }
            // Shown once the turn after the one that set the highlights has painted them.
            if (sent == query.size() && field->text() == query) {
                if (seenInHighlights)
                    shownAt = ms(clock);
                else
                    seenInHighlights = showsWholeQuery(*pane);
            }
        }
        state.SetIterationTime(std::max(0.0, shownAt - lastKey) / 1000.0);
        state.counters["rows"] = double(document.rowCount());
        state.counters["text_M_chars"] =
            double(document.column(Side::left).text.size() + document.column(Side::right).text.size()) / 1e6;
        state.counters["minified_row_chars"] =
            double(document.column(Side::right).text.indexOf(QLatin1Char('\n'), first.headerLine + 1));
        state.counters["plain_scan_whole_query_ms"] = plainWhole;
        state.counters["plain_scan_first_letter_ms"] = plainLetter;
        state.counters["plain_whole_query_matches"] = double(wholeCount);
        state.counters["plain_first_letter_matches"] = double(letterCount);
        state.counters["match_count"] = pane->findOverlay()->find().matchCount;
        state.counters["first_match_after_last_key_ms"] = shownAt < 0 ? -1 : shownAt - lastKey;
        typing.report(state, "typing");
        after.report(state, "after");
        pane.reset();
        QCoreApplication::processEvents();
    }
}
BENCHMARK_CAPTURE(BM_FindWhileTyping, unified, DiffLayoutMode::unified, 60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindWhileTyping, split, DiffLayoutMode::split, 60)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindWhileTyping, unified_burst, DiffLayoutMode::unified, 10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindWhileTyping, split_burst, DiffLayoutMode::split, 10)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (const int result = ProcessMemory::runEachInOwnProcess(
            argc, argv, {"unified", "split", "unified_burst", "split_burst"});
        result >= 0)
        return result;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    ProfiledApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
