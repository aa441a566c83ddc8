// The commit picker with 5,000 commits, offscreen, beside a plain menu of the same entries built
// once (the reference: what a menu costs before it has shown anything): handing the commits to
// the list model, opening the picker until its rows are painted, and typing a query letter by
// letter and deleting it again, each keystroke timed until the list is painted anew.
#include "review/widgets/commitpickermodel.h"
#include "review/widgets/commitpickerpopup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <benchmark/benchmark.h>

namespace {

constexpr int commitCount = 5000;

// Generated on the first call and then kept for the whole process, so the benchmarks that call it
// all work on the same list.
const QList<GitCommitSummary> &commits()
{
    static const QList<GitCommitSummary> list = [] {
        const QStringList verbs{"Fix",      "Add",      "Remove", "Refactor",
                                "Speed up", "Document", "Rename", "Simplify"};
        const QStringList things{"the parser", "diff loading", "the toolbar", "commit picker",
                                 "line maps",  "scroll sync",  "the store",   "header bars",
                                 "find bar",   "render queue"};
        const QStringList tails{"",
                                " for empty files",
                                " on Linux",
                                " in split layout",
                                " after a rename",
                                " without blocking the main thread when only one file changed on disk"};
        QList<GitCommitSummary> made;
        // The fixed seed makes the number sequence the same on every run, so results stay
        // comparable. The generator relies on quint32 arithmetic wrapping modulo 2^32.
        quint32 seed = 29;
        const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        const QDateTime start(QDate(2025, 7, 1), QTime(12, 0), Qt::UTC);
        for (int i = 0; i < commitCount; ++i) {
            // Eight zero-padded hex digits plus 32 letters give the 40 characters of a SHA-1. The
            // first draw is 29 * 1664525 + 1013904223 = 1062175448, so the first commit starts
            // with 3f4f82d8, which is also its shortSHA.
            const QString sha =
                QStringLiteral("%1%2").arg(next(), 8, 16, QLatin1Char('0')).arg(QString(32, 'a'));
            // Times step back one hour per commit, so the list runs newest first; the last entry
            // lies 4,999 hours before the first.
            made.append({.sha = sha,
                         .shortSHA = sha.left(8),
                         .subject = verbs.at(next() % verbs.size()) + QLatin1Char(' ')
                                    + things.at(next() % things.size()) + tails.at(next() % tails.size()),
                         .author = QStringLiteral("Author %1").arg(next() % 12),
                         .authored = start.addSecs(-qint64(i) * 3600)});
        }
        return made;
    }();
    return list;
}

void BM_ReferenceMenuOfEveryCommit(benchmark::State &state)
{
    for (auto _ : state) {
        QMenu menu;
        menu.addAction(QStringLiteral("All branch changes"));
        menu.addSeparator();
        for (const GitCommitSummary &commit : commits())
            menu.addAction(commit.shortSHA + QStringLiteral("  ") + commit.subject)->setCheckable(true);
        // Asking for the size makes the menu lay out every action although it is never shown.
        // Building and destroying the menu both count towards the time.
        benchmark::DoNotOptimize(menu.sizeHint());
    }
}
BENCHMARK(BM_ReferenceMenuOfEveryCommit)->Unit(benchmark::kMillisecond);

void BM_CommitModelFill(benchmark::State &state)
{
    for (auto _ : state) {
        CommitPickerModel model;
        model.setCommits(commits());
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_CommitModelFill)->Unit(benchmark::kMillisecond);

// The window is declared first because the anchor's initializer takes its address. As the anchor's
// parent, the window also deletes it.
struct ShownPicker {
    QWidget window;
    QToolButton *anchor = new QToolButton(&window);
    CommitPickerPopup *popup = new CommitPickerPopup(anchor);

    ShownPicker()
    {
        window.resize(1600, 1000);
        anchor->setGeometry(1400, 8, 160, 28);
        window.show();
        // Filling the popup here keeps that cost out of the loops that time opening and typing.
        popup->setCommits(commits());
    }

    // repaint() draws at once, where update() would only queue a paint event, so a timer read
    // afterwards includes the drawing.
    void paint() { popup->list()->viewport()->repaint(); }
};

void BM_CommitPickerOpen(benchmark::State &state)
{
    ShownPicker picker;
    for (auto _ : state) {
        picker.popup->popUp(picker.anchor);
        picker.paint();
        // Closing is not timed. The pending events are handled before the clock resumes, so that
        // they don't count towards the next opening.
        state.PauseTiming();
        picker.popup->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommitPickerOpen)->Unit(benchmark::kMillisecond);

// Every keystroke of typing the query and deleting it letter by letter, until the list shows its
// new rows; the counters give the mean and the slowest keystroke.
void BM_CommitPickerTyping(benchmark::State &state)
{
    const QString query = QStringLiteral("fix the parser");
    ShownPicker picker;
    // Opened and painted once before the loop, so no keystroke carries the cost of the first
    // showing.
    picker.popup->popUp(picker.anchor);
    picker.paint();
    QLineEdit *field = picker.popup->filterField();
    double worst = 0;
    double total = 0;
    int keystrokes = 0;
    for (auto _ : state) {
        QList<QString> steps;
        for (qsizetype length = 1; length <= query.size(); ++length)
            steps.append(query.left(length));
        // Deleting goes down to the empty text, so the next iteration starts unfiltered again. The
        // 14-character query gives 14 steps up and 14 down, 28 keystrokes per iteration.
        for (qsizetype length = query.size() - 1; length >= 0; --length)
            steps.append(query.left(length));
        for (const QString &text : steps) {
            QElapsedTimer timer;
            timer.start();
            // setText() emits textChanged but not textEdited. No event loop turn follows before
            // the repaint, so the time covers what the popup does directly in response.
            field->setText(text);
            picker.paint();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            ++keystrokes;
        }
    }
    // The sum over all iterations is divided by their number here, while the mean and the worst
    // below are taken over every keystroke of the run.
    state.counters["keystrokes"] = benchmark::Counter(keystrokes, benchmark::Counter::kAvgIterations);
    state.counters["meanKeystrokeMs"] = total / std::max(keystrokes, 1);
    state.counters["worstKeystrokeMs"] = worst;
}
BENCHMARK(BM_CommitPickerTyping)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin; with
    // offscreen no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
