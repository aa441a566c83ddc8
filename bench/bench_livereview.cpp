// Following a 600-file branch while one file is edited: what a refresh costs beside a full load of
// the same review in the same run, how long after the save the refreshed document is ready, and
// how long until the review pane shows it.
// Everything runs on a copy of the benchmark repository, which the edits change.
#include "benchrepository.h"
#include "codeview/coderenderer.h"
#include "codeview/codetextarea.h"
#include "codeview/codetextview.h"
#include "documents/documententries.h"
#include "documents/sectionrebuild.h"
#include "git/gitchangeset.h"
#include "mainthreadturns.h"
#include "review/contentpaneview.h"
#include "review/loading/documentcontroller.h"
#include "review/loading/loadplanning.h"
#include "review/loading/repositoryfollower.h"
#include "review/panestate.h"
#include "review/reviewrefresh.h"
#include "review/reviewsnapshot.h"
#include "review/widgets/codearea.h"
#include "shell/appstate.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// A private copy of the benchmark repository, made once for the run.
const QString &repositoryCopy()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString root;
    if (dir)
        return root;
    dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid() || !BenchRepository::copyTo(dir->path()))
        return root;
    const GitChangeLoadResult loaded = GitChangeSet::load(dir->path(), GitDiffScope::branch());
    if (loaded.repository)
        root = loaded.repository->repositoryRootURL;
    return root;
}

// The file the edits go to: the first modified file whose patch is shown.
QString editedFile(const QList<ChangeSetDocument::Entry> &entries)
{
    for (const ChangeSetDocument::Entry &entry : entries) {
        if (!entry.isPlaceholder && entry.file.status == GitFileStatus::modified())
            return entry.file.url;
    }
    return {};
}

// Appends a line that makes the file's patch differ from every earlier edit.
bool edit(const QString &url, const QString &marker)
{
    QFile file(url);
    if (!file.open(QIODevice::Append))
        return false;
    return file.write((QStringLiteral("// ") + marker + QLatin1Char('\n')).toUtf8()) > 0;
}

std::optional<GitChangeContext> changeSetOf(const QString &root)
{
    return GitChangeSet::load(root, GitDiffScope::branch()).repository;
}

// The reference: what opening the review costs, the change set and every file's entry loaded and
// the document built.
void BM_FullLoad(benchmark::State &state)
{
    const QString &root = repositoryCopy();
    if (root.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    qsizetype files = 0;
    for (auto _ : state) {
        const std::optional<GitChangeContext> context = changeSetOf(root);
        if (!context) {
            state.SkipWithError("the change set did not load");
            return;
        }
        const ReviewSnapshot snapshot = ReviewSnapshot::load(root, *context, DiffLayoutMode::unified);
        files = snapshot.review.entries.size();
        benchmark::DoNotOptimize(snapshot.review.document);
    }
    state.counters["files"] = double(files);
}

// One file edited, then the review refreshed: the edited file alone diffed again and its rows in
// the shown document rebuilt. Unprimed, every refresh loads the change set whole and reads every file's
// identity again; primed (as the follower does after a load), a refresh knows what the previous one learned
// of the repository and reads again only the work tree's status and the files whose status changed.
void BM_RefreshOneEdited(benchmark::State &state)
{
    const bool primed = state.range(0) != 0;
    const QString &root = repositoryCopy();
    const std::optional<GitChangeContext> context = root.isEmpty() ? std::nullopt : changeSetOf(root);
    if (!context) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const ReviewSnapshot snapshot = ReviewSnapshot::load(root, *context, DiffLayoutMode::unified);
    const QString file = editedFile(snapshot.review.entries);
    ReviewRefreshRequest request;
    request.rootUrl = root;
    request.scope = GitDiffScope::branch();
    request.shown = snapshot.review;
    if (primed) {
        const ReviewRefreshResult first = ReviewRefresh::refresh(request);
        request.changeSetBasis = first.changeSetBasis;
        request.identityBasis = first.identityBasis;
    }

    int edits = 0;
    int workTreeOnly = 0;
    int reloaded = 0;
    int rowsEdited = 0;
    qsizetype changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool edited = edit(file, QStringLiteral("refresh edit %1").arg(++edits));
        state.ResumeTiming();
        if (!edited) {
            state.SkipWithError("the file could not be edited");
            return;
        }
        const ReviewRefreshResult result = ReviewRefresh::refresh(request);
        state.PauseTiming();
        if (!result.continuesReview || !result.changesEntries) {
            state.SkipWithError("the refresh did not continue the review");
            return;
        }
        reloaded = result.reloadedFileCount;
        workTreeOnly += result.workTreeOnly;
        if (primed) {
            request.changeSetBasis = result.changeSetBasis;
            request.identityBasis = result.identityBasis;
        }
        changed = result.changedPaths.size();
        // The reader's collapsed and reviewed files stay as they were.
        const ReviewedFiles::Reconciled reviewed = request.shown->reviewed;
        request.shown = result.review;
        request.shown->reviewed = reviewed;
        rowsEdited += result.documentEdit.has_value();
        state.ResumeTiming();
    }
    state.counters["files"] = double(request.shown->entries.size());
    state.counters["reloaded"] = double(reloaded);
    state.counters["changed"] = double(changed);
    state.counters["workTreeOnly"] = double(workTreeOnly) / std::max(edits, 1);
    // The share of refreshes whose document was the shown one with the edited file's rows rebuilt.
    state.counters["rowsEdited"] = double(rowsEdited) / std::max(edits, 1);
}

// What a refresh is made of, each alone: the change set loaded again, the content identities of
// its files, the document built from the entries, one file's entry; then the change set and the
// identities as a primed refresh takes them, nothing having changed; and the shown document with
// one edited file's rows built again.
void BM_RefreshPart(benchmark::State &state)
{
    const QString &root = repositoryCopy();
    const std::optional<GitChangeContext> context = root.isEmpty() ? std::nullopt : changeSetOf(root);
    if (!context) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    const bool documentPart = state.range(0) == 2 || state.range(0) == 6;
    const QList<ChangeSetDocument::Entry> entries =
        documentPart ? GitChangeSet::loadDocumentEntries(*context) : QList<ChangeSetDocument::Entry>();
    // The document as shown, and the entries after an edit of its first modified file.
    const SideBySideDocument shown = state.range(0) == 6
                                         ? SideBySideDocument::build(entries, {}, DiffLayoutMode::unified)
                                         : SideBySideDocument();
    QList<ChangeSetDocument::Entry> edited = entries;
    for (ChangeSetDocument::Entry &entry : edited) {
        if (!entry.isPlaceholder && entry.file.status == GitFileStatus::modified()) {
            entry.body.append(QStringLiteral("+// edited\n"));
            break;
        }
    }
    const GitChangeSet::FollowingLoad primed =
        GitChangeSet::loadFollowing(root, GitDiffScope::branch(), std::nullopt);
    EntryReuse::IdentityBasis identityBasis;
    const QByteArray stamp = primed.basis ? primed.basis->repositoryStamp : QByteArray();
    EntryReuse::contentIdentities(*context, stamp, identityBasis);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(changeSetOf(root));
            break;
        case 1:
            benchmark::DoNotOptimize(EntryReuse::contentIdentities(*context));
            break;
        case 3: {
            GitChangeContext one = *context;
            one.files = {context->files.at(0)};
            benchmark::DoNotOptimize(GitChangeSet::loadDocumentEntries(one));
            break;
        }
        case 4: {
            const GitChangeSet::FollowingLoad following =
                GitChangeSet::loadFollowing(root, GitDiffScope::branch(), primed.basis);
            if (!following.workTreeOnly) {
                state.SkipWithError("the change set was loaded whole");
                return;
            }
            break;
        }
        case 5: {
            EntryReuse::IdentityBasis basis = identityBasis;
            benchmark::DoNotOptimize(EntryReuse::contentIdentities(*context, stamp, basis));
            break;
        }
        case 6:
            benchmark::DoNotOptimize(SectionRebuild::refreshed(shown, entries, edited, {}));
            break;
        default:
            benchmark::DoNotOptimize(SideBySideDocument::build(entries, {}, DiffLayoutMode::unified));
            break;
        }
    }
}

// From the save to the refreshed document in the review state, through the whole chain the
// window uses: the file-system watcher and its quiet interval, the refresh in the background and
// its application on the main thread. Manual time: the wall clock of each save.
void BM_SaveToDocument(benchmark::State &state)
{
    const QString &root = repositoryCopy();
    if (root.isEmpty()) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    QTemporaryDir settingsDir;
    QSettings settings(settingsDir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    AppState project(root, AppState::ConfigurationStore::standard(settings));
    PaneState review;
    DocumentController controller(review);
    RepositoryFollower follower(review, controller, &project);
    QObject::connect(&project, &AppState::changeTreeStateChanged, &controller,
                     [&] { controller.setChangeTree(project.rootUrl(), project.changeTreeState()); });
    project.loadChangeTreeIfNeeded();

    const auto waitFor = [](const std::function<bool()> &done, int milliseconds) {
        QDeadlineTimer deadline(milliseconds);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    };
    const auto idle = [&] {
        return review.document() && !follower.watcher().isPending() && !follower.watcher().hasPendingTargets()
               && !controller.isRefreshing() && !controller.isLoading()
               && project.changeTreeState().kind != AppState::ChangeTreeState::Kind::loading;
    };
    if (!waitFor(idle, 120000)) {
        state.SkipWithError("the review did not open");
        return;
    }
    const QString file = editedFile(review.loadedEntries());
    const qsizetype watched = follower.watcher().watchedPaths().size();

    int shownDocuments = 0;
    QObject::connect(&review, &PaneState::loadStateChanged, &review, [&] { ++shownDocuments; });
    int edits = 0;
    for (auto _ : state) {
        const QString marker = QStringLiteral("followed edit %1").arg(++edits);
        QElapsedTimer clock;
        clock.start();
        if (!edit(file, marker)) {
            state.SkipWithError("the file could not be edited");
            return;
        }
        // The text is searched only when another document is shown: searching its megabytes at
        // every turn of the loop would take the time the refresh needs.
        int checked = shownDocuments;
        const auto arrived = [&] {
            if (checked == shownDocuments)
                return false;
            checked = shownDocuments;
            return review.document() && review.document()->column(Side::right).text.contains(marker);
        };
        if (!waitFor(arrived, 20000)) {
            state.SkipWithError("the edit never reached the review");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        waitFor(idle, 20000); // the next save starts from a quiet review
    }
    state.counters["refreshes"] = double(follower.refreshCount());
    state.counters["watchedPaths"] = double(watched);
    state.counters["quietIntervalMs"] = double(RepositoryWatcher::defaultQuietInterval.count());
}

// The refresh as the reader sees it, in the review pane: from the save to the main code view
// showing the edited file's new rows, the refresh running in the background and the document
// handed to the code views on the main thread (without the watcher's quiet interval). The pane's
// first refresh has primed it, and each refresh starts from a styled, quiet pane. Manual time: the
// wall clock of each refresh; the main thread's turns are timed.
void BM_RefreshShown(benchmark::State &state)
{
    using namespace MainThreadTurns;
    const QString &root = repositoryCopy();
    const std::optional<GitChangeContext> context = root.isEmpty() ? std::nullopt : changeSetOf(root);
    if (!context) {
        state.SkipWithError("no benchmark repository");
        return;
    }
    ContentPaneView pane;
    pane.setDiffLayout(DiffLayoutMode::unified);
    pane.resize(1400, 900);
    pane.show();
    DocumentController &documents = pane.documents();
    const CodeTextArea *text = pane.codeArea()->mainView()->textArea();
    // Styled too: the highlighter would otherwise take a core from the refresh.
    const auto quiet = [&] {
        return pane.state().document() && !documents.isLoading() && !documents.isRefreshing()
               && pane.codeArea()->mainView()->renderer()->isFullyStyled();
    };
    Turns turns;
    pane.setChangeTree(root, AppState::ChangeTreeState::loaded(*context));
    const auto turnUntil = [&](const std::function<bool()> &done, double milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (ms(timer) > milliseconds)
                return false;
            timedTurn(turns);
        }
        return true;
    };
    documents.refresh();
    if (!turnUntil(quiet, 120000)) {
        state.SkipWithError("the review did not open");
        return;
    }
    const QString file = editedFile(pane.state().loadedEntries());

    int edits = 0;
    int rowsEdited = 0;
    turns = {};
    for (auto _ : state) {
        const QString marker = QStringLiteral("shown edit %1").arg(++edits);
        QElapsedTimer clock;
        clock.start();
        if (!edit(file, marker)) {
            state.SkipWithError("the file could not be edited");
            return;
        }
        documents.refresh();
        // The text is searched only when the view holds another one.
        const QChar *checked = text->text().constData();
        const auto shown = [&] {
            if (text->text().constData() == checked)
                return false;
            checked = text->text().constData();
            return text->text().contains(marker);
        };
        if (!turnUntil(shown, 20000)) {
            state.SkipWithError("the edit never reached the view");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        rowsEdited += pane.state().loadState().fromPrevious.has_value();
        turnUntil(quiet, 20000);
    }
    state.counters["rowsEdited"] = double(rowsEdited) / std::max(edits, 1);
    turns.report(state, "main");
}

} // namespace

BENCHMARK(BM_FullLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RefreshOneEdited)
    ->ArgName("primed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RefreshPart)
    ->ArgName("changeSetIdentitiesDocumentEntryPrimedChangeSetPrimedIdentitiesEditedRows")
    ->DenseRange(0, 6)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SaveToDocument)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RefreshShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The review's stored view states and comments go to a test location, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("GIT_OPTIONAL_LOCKS", "0"); // as the application does at start
    return BenchRepository::runBenchmarks(argc, argv);
}
