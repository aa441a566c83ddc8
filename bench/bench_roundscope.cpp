// Opening the review since a round of comments on the 600-file branch, beside opening the branch's
// review in the same run: the round's scope loads the branch's entries and shows each changed file
// from its text at the round, which costs an identity per file and a line diff per changed one.
// Everything runs on a copy of the benchmark repository, which the agent's edits change.
#include "benchrepository.h"
#include "comments/commentanchor.h"
#include "comments/commentslocation.h"
#include "git/gitchangeset.h"
#include "review/reviewround.h"
#include "review/reviewsnapshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Of the branch's files, every tenth has a comment (its text kept with the round), and every
// twentieth is edited by the agent after the round: half of those with a text kept.
constexpr int commentedEvery = 10;
constexpr int editedEvery = 20;

struct Setup {
    QString root;
    int changedSinceRound = 0;
    int keptTexts = 0;
};

// A private copy of the benchmark repository with round 1 recorded and the agent's edits made.
const Setup &setup()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static Setup made;
    if (dir)
        return made;
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid() || !BenchRepository::copyTo(dir->path()))
        return made;
    const GitChangeLoadResult loaded = GitChangeSet::load(dir->path(), GitDiffScope::branch());
    if (!loaded.repository)
        return made;
    const GitChangeContext &context = *loaded.repository;
    const ReviewSnapshot snapshot =
        ReviewSnapshot::load(context.repositoryRootURL, context, DiffLayoutMode::unified);
    QHash<QString, QString> identities;
    CommentPlacement::OriginalTexts texts;
    QStringList edited;
    int index = 0;
    for (const ChangeSetDocument::Entry &entry : snapshot.review.entries) {
        ++index;
        if (!entry.newText)
            continue;
        const QString identity = CommentAnchor::contentIdentity(*entry.newText);
        identities.insert(entry.file.path, identity);
        if (index % commentedEvery == 0)
            texts.insert(identity, *entry.newText);
        if (index % editedEvery == 0 || index % editedEvery == commentedEvery / 2)
            edited.append(entry.file.url);
    }
    const ReviewCommentStore store = CommentsLocation{context.repositoryRootURL, context.branchName}.store();
    if (!ReviewRoundStore(store).record({}, identities, texts))
        return made;
    for (const QString &url : std::as_const(edited)) {
        QFile file(url);
        if (file.open(QIODevice::Append))
            file.write("// edited by the agent\n");
    }
    made.root = context.repositoryRootURL;
    made.changedSinceRound = int(edited.size());
    made.keptTexts = int(texts.size());
    return made;
}

// The reference: the branch's review opened, its change set and every entry loaded and the
// document built.
void BM_OpenBranchScope(benchmark::State &state)
{
    const Setup &made = setup();
    if (made.root.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    for (auto _ : state) {
        const std::optional<GitChangeContext> context =
            GitChangeSet::load(made.root, GitDiffScope::branch()).repository;
        if (!context) {
            state.SkipWithError("the change set did not load");
            return;
        }
        const ReviewSnapshot snapshot = ReviewSnapshot::load(made.root, *context, DiffLayoutMode::unified);
        benchmark::DoNotOptimize(snapshot.review.document);
    }
}

// The same review since round 1: the files the agent did not touch are listed as unchanged, the
// others shown from their texts at the round (or as the branch shows them, without a kept text).
void BM_OpenSinceRound(benchmark::State &state)
{
    const Setup &made = setup();
    if (made.root.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    qsizetype unchanged = 0;
    qsizetype notKept = 0;
    for (auto _ : state) {
        const std::optional<GitChangeContext> context =
            GitChangeSet::load(made.root, GitDiffScope::round(1)).repository;
        if (!context) {
            state.SkipWithError("the change set did not load");
            return;
        }
        const ReviewSnapshot snapshot = ReviewSnapshot::load(made.root, *context, DiffLayoutMode::unified);
        unchanged = snapshot.review.roundFiles.unchanged.size();
        notKept = snapshot.review.roundFiles.notKept.size();
        benchmark::DoNotOptimize(snapshot.review.document);
    }
    if (unchanged == 0) {
        state.SkipWithError("the round's review was not made");
        return;
    }
    state.counters["unchanged"] = double(unchanged);
    state.counters["notKept"] = double(notKept);
    state.counters["changed"] = double(made.changedSinceRound);
    state.counters["keptTexts"] = double(made.keptTexts);
}

} // namespace

BENCHMARK(BM_OpenBranchScope)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenSinceRound)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The round's record goes to a folder of this run's, not the user's.
    QTemporaryDir data;
    if (!data.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("GIT_OPTIONAL_LOCKS", "0"); // as the application does at start
    return BenchRepository::runBenchmarks(argc, argv);
}
