// Placing 200 comments on the 600-file branch after a refresh changed the files under them (lines
// added above, lines edited inside, a block moved to another file), half of them with the text they
// were written on known (placed by a line diff) and half without (placed by a search), beside one
// `git diff` of the branch measured in the same run.
#include "benchrepository.h"
#include "comments/commentanchor.h"
#include "git/gitchangeset.h"
#include "review/commentplacement.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int commentCount = 200;

struct Scenario {
    QList<ReviewComment> comments;
    CommentPlacement::CurrentTexts refreshed;
    CommentPlacement::OriginalTexts originals;
};

const Scenario &scenario()
{
    static const Scenario built = [] {
        Scenario scenario;
        const CommentPlacement::CurrentTexts written =
            CommentPlacement::currentTexts(BenchRepository::documentEntries());
        scenario.refreshed = written;
        QStringList paths;
        for (auto text = written.cbegin(); text != written.cend(); ++text) {
            // Files with enough lines to comment in the middle of.
            if (text.value().count(QLatin1Char('\n')) >= 20)
                paths.append(text.key());
        }
        paths.sort();
        if (paths.isEmpty())
            return scenario;
        for (int i = 0; i < commentCount; ++i) {
            const QString &path = paths.at((i * 7) % paths.size());
            const QString &text = written.value(path);
            const qint64 lines = text.count(QLatin1Char('\n'));
            const qint64 start = 5 + (i % std::max<qint64>(1, lines - 12));
            ReviewComment comment{QUuid::createUuid(),
                                  path,
                                  ReviewComment::Origin::diff,
                                  start,
                                  start + 2,
                                  CommentAnchor::quotedLines(text, start, start + 2),
                                  QStringLiteral("Check this."),
                                  Timestamp(i)};
            comment.anchor = CommentAnchor::capture(text, start, start + 2);
            if (i % 2 == 0)
                scenario.originals.insert(comment.anchor.contentIdentity, text);
            scenario.comments.append(comment);
        }
        // The refresh: every third commented file gains lines at its top, every fifth has a line
        // edited, and one block goes to another file.
        for (int i = 0; i < commentCount; ++i) {
            const ReviewComment &comment = scenario.comments.at(i);
            QString &text = scenario.refreshed[comment.filePath];
            if (i % 3 == 0 && !text.startsWith(QLatin1String("// refreshed")))
                text.prepend(QStringLiteral("// refreshed\n// and again\n"));
            if (i % 5 == 0)
                text.replace(comment.codeText.section(QLatin1Char('\n'), 1, 1), QStringLiteral("edited();"));
        }
        const ReviewComment &moved = scenario.comments.at(1);
        scenario.refreshed[moved.filePath].remove(moved.codeText);
        scenario.refreshed.insert(QStringLiteral("moved/new.txt"),
                                  QStringLiteral("head\n") + moved.codeText + '\n');
        return scenario;
    }();
    return built;
}

void BM_LocateComments(benchmark::State &state)
{
    const Scenario &built = scenario();
    if (built.comments.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    int placed = 0;
    for (auto _ : state) {
        const QList<CommentPlacement::Placement> placements =
            CommentPlacement::locateAll(built.comments, built.refreshed, built.originals);
        placed = 0;
        for (const CommentPlacement::Placement &placement : placements)
            placed += placement.isPlaced() ? 1 : 0;
        benchmark::DoNotOptimize(placed);
    }
    state.counters["comments"] = double(built.comments.size());
    state.counters["placed"] = double(placed);
}

// One `git diff` of the branch, as the review's reference in bench_changeset.
void BM_GitDiffReference(benchmark::State &state)
{
    const GitChangeContext &context = BenchRepository::changeSet();
    if (context.files.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const std::optional<QString> base = GitChangeSet::resolvedDiffBase(context);
    const QStringList arguments{"diff",           "--no-ext-diff", "--no-color",
                                "--find-renames", "--unified=80",  base.value_or(QStringLiteral("HEAD"))};
    for (auto _ : state) {
        const auto result = GitChangeSet::runGit(arguments, context.repositoryRootURL);
        benchmark::DoNotOptimize(result);
    }
}

} // namespace

BENCHMARK(BM_GitDiffReference)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LocateComments)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GitDiffReference)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchRepository::runBenchmarks(argc, argv);
}
