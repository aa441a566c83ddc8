#include "background/viewstatesavequeue.h"
#include "changesetfixtures.h"
#include "comments/reviewcommentscontroller.h"
#include "documents/documententries.h"
#include "review/changes/changenavigator.h"
#include "review/comments/commentbinding.h"
#include "review/loading/documentcontroller.h"
#include "review/panestate.h"
#include "scratchrepository.h"
#include "shell/appstate.h"
#include "testfiles.h"
#include "teststorage.h"

#include <QMutex>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>
#include <atomic>

namespace {

using ChangeTree = AppState::ChangeTreeState;
using LoadKind = PaneState::LoadState::Kind;

QByteArray numberedLines(const QString &prefix, int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1 line %2\n").arg(prefix).arg(i).toUtf8();
    return text;
}

// Three changed files on branch "feature", each with two separate changes.
void makeReview(ScratchRepository &repository)
{
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
        repository.writeFile(name, numberedLines(name, 40));
    // The base commit has to come before the switch to "feature", so that only the later edits
    // count as changes of the branch.
    repository.commitAll(QStringLiteral("base"));
    repository.switchBranch(QStringLiteral("feature"));
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
        QByteArray text = numberedLines(name, 40);
        text.replace(QByteArray(qPrintable(name)) + " line 10\n", "changed near the top\n");
        text.replace(QByteArray(qPrintable(name)) + " line 30\n", "changed near the end\n");
        repository.writeFile(name, text);
    }
    repository.commitAll(QStringLiteral("change all three"));
}

// Builds a context without a repository. With no paths it describes a branch without changed
// files, which the message test uses.
GitChangeContext memoryContext(const QString &branch, const QStringList &paths)
{
    GitChangeContext context;
    context.branchName = branch;
    context.baseRef = QStringLiteral("main");
    for (const QString &path : paths)
        context.files.append(ChangeSetFixtures::changedFile(path));
    return context;
}

// Loads snapshots from memory; loads of the branch named "slow" wait for the gate. With
// `textsLater`, each load hands over its document first and reads its texts once `textsGate` lets it.
struct MemoryLoader {
    QSemaphore gate;
    QSemaphore textsGate;
    bool textsLater = false;
    std::optional<QString> storageRoot; // where the view state is kept; the default folder when none
    // Atomic because loads write these two on worker threads while the test thread polls them.
    std::atomic<int> loads{0};
    std::atomic<bool> slowFinished{false};

    DocumentController::SnapshotLoader function()
    {
        return [this](const QString &rootUrl, const GitChangeContext &context, DiffLayoutMode layout,
                      const ReviewSnapshot::DocumentReady &documentReady) {
            ++loads;
            if (context.branchName == QLatin1String("slow")) {
                gate.acquire();
                slowFinished = true;
            }
            QList<ChangeSetDocument::Entry> entries;
            for (const GitChangedFile &file : context.files)
                entries.append(
                    ChangeSetFixtures::entry(file.path, QStringLiteral("@@ -1,2 +1,2 @@\n a\n-b\n+B\n")));
            ReviewSnapshot snapshot = ReviewSnapshot::build(
                context, ChangeSetViewStateStore(rootUrl, context.branchName, storageRoot), entries,
                ChangeSetViewState::empty(), layout);
            if (!textsLater)
                return snapshot;
            ReviewSnapshot ready = snapshot;
            ready.textsPending = true;
            documentReady(ready);
            textsGate.acquire();
            for (ChangeSetDocument::Entry &entry : snapshot.review.entries)
                entry.newText = QStringLiteral("a\nB\n");
            return snapshot;
        };
    }
};

// A review state with its controller, as a pane holds them.
struct Review {
    PaneState state;
    DocumentController controller{state};
    ChangeNavigator changes{controller, state};

    // The layout is set before any change tree arrives, so the first document is already built in
    // it.
    explicit Review(DiffLayoutMode layout = DiffLayoutMode::unified) { controller.setLayout(layout); }

    // Dereferences the state's pointer, so call it only once a document is shown.
    const SideBySideDocument &document() const { return *state.document(); }

    // Loads the files of a made-up branch from memory and waits for the document.
    bool loadFromMemory(MemoryLoader &memory, const QStringList &paths)
    {
        controller.setSnapshotLoader(memory.function());
        controller.setChangeTree(QStringLiteral("/repo"),
                                 ChangeTree::loaded(memoryContext(QStringLiteral("x"), paths)));
        return QTest::qWaitFor([this] { return state.loadState().kind == LoadKind::document; });
    }
    int headerOf(const QString &path) const { return document().sectionForPath(path)->headerLine; }
};

GitChangeContext loadContext(const ScratchRepository &repository)
{
    return ChangeSetFixtures::loadContext(repository.path());
}

} // namespace

class TestReviewDocumentController : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(TestStorage::isolate());
    }

    void cleanup() { ViewStateSaveQueue::waitForPendingSaves(); }

    void filesLeftOutForTheBudgetLoadOnRequest_data()
    {
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("loaded");
        QTest::newRow("one file") << QStringList{"b.txt"} << QStringList{"b.txt"};
        QTest::newRow("all of them") << QStringList{} << QStringList{"b.txt", "c.txt"};
    }

    void filesLeftOutForTheBudgetLoadOnRequest()
    {
        QFETCH(QStringList, asked);
        QFETCH(QStringList, loaded);
        ScratchRepository repository;
        makeReview(repository);
        Review review;
        // The budget leaves out b.txt and c.txt, as it would with bigger patches before them.
        review.controller.setSnapshotLoader([](const QString &rootUrl, const GitChangeContext &context,
                                               DiffLayoutMode layout, const ReviewSnapshot::DocumentReady &) {
            QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context);
            for (ChangeSetDocument::Entry &entry : entries) {
                if (entry.file.path != QLatin1String("a.txt")) {
                    entry = ChangeSetDocument::Entry{
                        entry.file, QStringLiteral("left out"), true, std::nullopt, std::nullopt, true};
                }
            }
            return ReviewSnapshot::build(context, ReviewSnapshot::viewStateStoreFor(rootUrl, context),
                                         entries, ChangeSetViewState::empty(), layout);
        });
        review.controller.setChangeTree(repository.path(), ChangeTree::loaded(loadContext(repository)));
        QTRY_VERIFY(review.state.loadState().kind == LoadKind::document);
        QCOMPARE(review.controller.deferredCount(), 2);
        const SideBySideDocument *before = review.state.document();
        QVERIFY(before->sectionForPath(QStringLiteral("b.txt"))->isDeferred);

        review.controller.loadDeferred(asked);
        QVERIFY(review.controller.isLoadingDeferred());
        QTRY_VERIFY(!review.controller.isLoadingDeferred());
        QVERIFY(review.state.document() != before);
        QCOMPARE(review.controller.deferredCount(), 2 - int(loaded.size()));
        for (const QString &path : {QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
            const auto section = review.state.document()->sectionForPath(path);
            const bool wasLoaded = loaded.contains(path);
            QCOMPARE(section->isDeferred, !wasLoaded);
            QCOMPARE(section->isPlaceholder, !wasLoaded);
            const auto entry =
                std::find_if(review.state.loadedEntries().cbegin(), review.state.loadedEntries().cend(),
                             [&](const auto &each) { return each.file.path == path; });
            QCOMPARE(entry->newText.has_value(), wasLoaded);
            // A loaded file has its patch's fingerprint, so that collapsing it marks it reviewed.
            QCOMPARE(review.state.patchFingerprints().contains(path) && !entry->isPlaceholder, wasLoaded);
        }
    }

    void loadAllComesInBatchesThroughOtherChanges_data()
    {
        QTest::addColumn<QString>("between");
        QTest::addColumn<int>("lastLoad"); // files of the load that ends, once it starts again
        // A refresh leaves every file out again; a collapse keeps what the batches loaded.
        QTest::newRow("a refresh") << QStringLiteral("refresh") << 6;
        QTest::newRow("a collapse") << QStringLiteral("collapse") << 5;
        QTest::newRow("a collapse rebuilt in the background") << QStringLiteral("background collapse") << 5;
    }

    void loadAllComesInBatchesThroughOtherChanges()
    {
        QFETCH(QString, between);
        QFETCH(int, lastLoad);
        const QStringList paths{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt", "f5.txt", "f6.txt"};
        const QString patch = QStringLiteral("@@ -1,2 +1,2 @@\n a\n-b\n+B\n");
        // The budget leaves out all files but the first.
        const auto entriesOf = [patch](const GitChangeContext &context, const QString &firstPatch) {
            QList<ChangeSetDocument::Entry> entries;
            for (const GitChangedFile &file : context.files) {
                entries.append(file.path == QLatin1String("f0.txt")
                                   ? ChangeSetFixtures::entry(file.path, firstPatch)
                                   : ChangeSetDocument::Entry{file, QStringLiteral("left out"), true,
                                                              std::nullopt, std::nullopt, true});
            }
            return entries;
        };
        Review review;
        review.controller.setSnapshotLoader([&](const QString &rootUrl, const GitChangeContext &context,
                                                DiffLayoutMode layout,
                                                const ReviewSnapshot::DocumentReady &) {
            return ReviewSnapshot::build(context, ReviewSnapshot::viewStateStoreFor(rootUrl, context),
                                         entriesOf(context, patch), ChangeSetViewState::empty(), layout);
        });
        // Each batch waits for its turn; the sizes it was asked for are kept.
        QSemaphore turns;
        QMutex askedLock;
        QList<int> asked;
        review.controller.setDeferredLoader(
            [&](const GitChangeContext &, const QList<GitChangedFile> &files) {
                turns.acquire();
                {
                    const QMutexLocker locker(&askedLock);
                    asked.append(int(files.size()));
                }
                QList<ChangeSetDocument::Entry> entries;
                for (const GitChangedFile &file : files) {
                    ChangeSetDocument::Entry entry = ChangeSetFixtures::entry(file.path, patch);
                    entry.newText = QStringLiteral("a\nB\n");
                    entries.append(entry);
                }
                return entries;
            });
        review.controller.setDeferredBatchFiles(1);
        // A refresh that finds the first file changed and leaves the others out again.
        const QString refreshedPatch = QStringLiteral("@@ -1,2 +1,2 @@\n a\n-b\n+refreshed\n");
        review.controller.setRefreshFunction([&](const ReviewRefreshRequest &request) {
            ReviewRefreshResult result;
            result.changeTree = GitChangeLoadResult::fromRepository(request.shown->context);
            result.continuesReview = true;
            result.changesEntries = true;
            result.review = *request.shown;
            result.review.entries = entriesOf(request.shown->context, refreshedPatch);
            result.review.document.reset();
            result.changedPaths = QStringList{"f0.txt"};
            return result;
        });
        review.controller.setChangeTree(QStringLiteral("/repo"),
                                        ChangeTree::loaded(memoryContext(QStringLiteral("x"), paths)));
        QTRY_VERIFY(review.state.loadState().kind == LoadKind::document);
        QCOMPARE(review.controller.deferredCount(), 6);

        // Load All from f4's header bar: f4 comes first.
        review.controller.loadDeferred({}, QStringLiteral("f4.txt"));
        QCOMPARE(review.state.transientStatus(), DocumentController::deferredProgressStatus(0, 6));
        turns.release();
        // The first batch shows while the rest still load.
        QTRY_COMPARE(review.controller.deferredCount(), 5);
        QVERIFY(review.controller.isLoadingDeferred());
        QVERIFY(!review.document().sectionForPath(QStringLiteral("f4.txt"))->isDeferred);
        QVERIFY(review.document().sectionForPath(QStringLiteral("f1.txt"))->isDeferred);
        QCOMPARE(review.state.transientStatus(), DocumentController::deferredProgressStatus(1, 6));

        if (between == QLatin1String("refresh")) {
            QSignalSpy refreshed(&review.controller, &DocumentController::refreshed);
            review.controller.refresh();
            QTRY_COMPARE(refreshed.count(), 1);
        } else {
            if (between == QLatin1String("background collapse"))
                review.controller.setBackgroundRebuildRows(1);
            review.controller.toggleCollapse(QStringLiteral("f4.txt"));
        }
        // Load All goes on from what is shown.
        QVERIFY(review.controller.isLoadingDeferred());
        turns.release(100);
        QTRY_VERIFY(!review.controller.isLoadingDeferred() && !review.controller.isRebuilding());
        QCOMPARE(review.controller.deferredCount(), 0);
        for (const QString &path : paths)
            QVERIFY(!review.document().sectionForPath(path)->isPlaceholder);
        QCOMPARE(review.document().sectionForPath(QStringLiteral("f4.txt"))->isCollapsed,
                 between != "refresh");
        QCOMPARE(review.state.collapsedPaths().contains(QStringLiteral("f4.txt")), between != "refresh");
        // What the batches built before the refresh did not come back over it.
        const auto first =
            std::find_if(review.state.loadedEntries().cbegin(), review.state.loadedEntries().cend(),
                         [](const auto &entry) { return entry.file.path == QLatin1String("f0.txt"); });
        QCOMPARE(first->body, between == QLatin1String("refresh") ? refreshedPatch : patch);
        QCOMPARE(review.state.transientStatus(), QStringLiteral("Loaded %1 files").arg(lastLoad));
        // Small batches first, never all files at once.
        QCOMPARE(asked.first(), 1);
        QCOMPARE(*std::max_element(asked.cbegin(), asked.cend()), 4);
    }

    void collapsedFilesAndPositionSurviveARestart()
    {
        ScratchRepository repository;
        makeReview(repository);
        const GitChangeContext context = loadContext(repository);
        QCOMPARE(context.files.size(), 3);
        QFile::remove(ChangeSetViewStateStore(repository.path(), context.branchName).fileUrl());

        {
            Review review;
            QSignalSpy scrolls(&review.state, &PaneState::scrollRequestChanged);
            review.controller.setChangeTree(repository.path(), ChangeTree::loaded(context));
            QCOMPARE(review.state.loadState().kind, LoadKind::loading);
            QTRY_COMPARE_WITH_TIMEOUT(review.state.loadState().kind, LoadKind::document, 20000);
            QCOMPARE(review.state.loadedEntries().size(), 3);
            QCOMPARE(review.state.loadedDocumentID(), LoadedReview::documentID(context));
            // Nothing stored yet: the first file's header.
            QCOMPARE(scrolls.count(), 1);
            QCOMPARE(review.state.scrollRequest()->line, 1);

            QSignalSpy saves(&review.controller.viewStateSaver(), &ViewStateSaver::saveStarted);
            review.controller.toggleCollapse(QStringLiteral("b.txt"));
            QCOMPARE(saves.count(), 1); // at once, not debounced
            QVERIFY(review.document().sectionForPath(QStringLiteral("b.txt"))->isCollapsed);
            QCOMPARE(review.state.scrollRequest()->line, review.headerOf(QStringLiteral("b.txt")));

            const int row = review.headerOf(QStringLiteral("c.txt")) + 4;
            review.controller.topLineDidChange(row);
            QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 2, 20'000);
            const ChangeSetViewState saved = saves.last().at(0).value<ChangeSetViewState>();
            // Collapsing marked b.txt reviewed in its present version.
            const QMap<QString, QString> reviewed{
                {QStringLiteral("b.txt"), review.state.patchFingerprints().value(QStringLiteral("b.txt"))}};
            QCOMPARE(saved,
                     (ChangeSetViewState{{QStringLiteral("b.txt")}, QStringLiteral("c.txt"), 4, reviewed}));
        }
        ViewStateSaveQueue::waitForPendingSaves();

        Review restarted(DiffLayoutMode::split);
        restarted.controller.setChangeTree(repository.path(), ChangeTree::loaded(loadContext(repository)));
        QTRY_COMPARE_WITH_TIMEOUT(restarted.state.loadState().kind, LoadKind::document, 20000);
        QCOMPARE(restarted.state.collapsedPaths(), QSet<QString>{QStringLiteral("b.txt")});
        QVERIFY(restarted.document().sectionForPath(QStringLiteral("b.txt"))->isCollapsed);
        QCOMPARE(restarted.document().layout, DiffLayoutMode::split);
        // The saved first visible row comes back as the first visible row: the view brings a requested
        // row below the sticky header bar, two rows down.
        QCOMPARE(restarted.state.scrollRequest()->line, restarted.headerOf(QStringLiteral("c.txt")) + 6);
    }

    void lateResultsOfSupersededLoadsAreDropped()
    {
        MemoryLoader memory;
        Review review;
        review.controller.setSnapshotLoader(memory.function());
        const GitChangeContext slow = memoryContext(QStringLiteral("slow"), {QStringLiteral("slow.c")});
        const GitChangeContext fast = memoryContext(QStringLiteral("fast"), {QStringLiteral("fast.c")});

        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loaded(slow));
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loading());
        QCOMPARE(review.state.loadState().kind, LoadKind::loading);
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loaded(fast));
        QTRY_COMPARE(review.state.loadState().kind, LoadKind::document);
        QCOMPARE(review.document().sections.first().file.path, QStringLiteral("fast.c"));

        QSignalSpy states(&review.state, &PaneState::loadStateChanged);
        memory.gate.release();
        QTRY_VERIFY(memory.slowFinished.load());
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(states.count(), 0);
        QCOMPARE(review.document().sections.first().file.path, QStringLiteral("fast.c"));
        QCOMPARE(review.state.loadedDocumentID(), LoadedReview::documentID(fast));
    }

    void quickScopeChangesShowTheLastScope()
    {
        ScratchRepository repository;
        makeReview(repository);
        // This commit touches d.txt alone, so a document with that single section can only belong
        // to the last scope.
        repository.writeFile(QStringLiteral("d.txt"), "new file\n");
        const QString last = repository.commitAll(QStringLiteral("add d"));
        // Keeps the settings in a throwaway file. The folder is declared before the settings so
        // that it is removed after them.
        QTemporaryDir settingsFolder;
        QSettings settings(settingsFolder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        AppState app(repository.path(), AppState::ConfigurationStore::standard(settings));
        Review review;
        // With the controller as context object the connection ends when the review is destroyed,
        // which happens before the captured app goes.
        connect(&app, &AppState::changeTreeStateChanged, &review.controller,
                [&] { review.controller.setChangeTree(app.rootUrl(), app.changeTreeState()); });
        // The connection reports only later changes, so the present state is handed over by hand.
        review.controller.setChangeTree(app.rootUrl(), app.changeTreeState());
        app.loadChangeTreeIfNeeded();
        QTRY_COMPARE_WITH_TIMEOUT(app.commits().size(), 2, 20000);
        // The two selections follow each other without a return to the event loop, so the second
        // overtakes the load of the first.
        app.select(GitDiffScope::commit(app.commits().at(1).sha));
        app.select(GitDiffScope::commit(last));
        QTRY_COMPARE_WITH_TIMEOUT(review.state.loadState().kind, LoadKind::document, 20000);
        // Lets a load of the first scope that is still running finish and deliver before the
        // check, so that a wrong late result would show.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(review.document().sections.size(), 1);
        QCOMPARE(review.document().sections.first().file.path, QStringLiteral("d.txt"));
    }

    void theDocumentShowsBeforeItsTexts()
    {
        MemoryLoader memory;
        memory.textsLater = true;
        Review review;
        QVERIFY(review.loadFromMemory(memory, {QStringLiteral("a.c")}));
        QVERIFY(review.state.entryTextsPending());
        QVERIFY(!review.state.loadedEntries().first().newText);

        // A refresh asked for meanwhile waits: entries it keeps must have their texts.
        QSignalSpy refreshes(&review.controller, &DocumentController::refreshed);
        review.controller.refresh();
        QVERIFY(!review.controller.isRefreshing());

        QSignalSpy texts(&review.state, &PaneState::entryTextsChanged);
        QSignalSpy states(&review.state, &PaneState::loadStateChanged);
        memory.textsGate.release();
        QTRY_COMPARE(texts.count(), 1);
        QVERIFY(!review.state.entryTextsPending());
        QCOMPARE(review.state.loadedEntries().first().newText, QStringLiteral("a\nB\n"));
        QCOMPARE(states.count(), 0); // the document on screen stays
        QVERIFY(!review.controller.isLoading());
        QTRY_COMPARE(refreshes.count(), 1);
    }

    void entriesWithoutTheirTextsAreNotKept()
    {
        MemoryLoader memory;
        memory.textsLater = true;
        Review review;
        QVERIFY(review.loadFromMemory(memory, {QStringLiteral("a.c")}));
        const GitChangeContext context = memoryContext(QStringLiteral("x"), {QStringLiteral("a.c")});

        // The change tree reloads before the texts come: its load is given up, and the same change
        // set coming back loads again instead of keeping entries that will never get their texts.
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loading());
        // This is the context that is already loaded. With complete entries the document would
        // return at once, as in theSameChangeSetIsNotLoadedAgain; here a load has to start.
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loaded(context));
        QCOMPARE(review.state.loadState().kind, LoadKind::loading);
        // The first load still waits at the texts gate, so the count reaches 2 only when a second
        // load has really begun.
        QTRY_COMPARE(memory.loads.load(), 2);
        // One permit for the abandoned load and one for the new one. With a single permit the
        // abandoned load could take it and leave the new one waiting.
        memory.textsGate.release(2);
        QTRY_VERIFY(!review.state.entryTextsPending());
        QCOMPARE(review.state.loadState().kind, LoadKind::document);
        QCOMPARE(review.state.loadedEntries().first().newText, QStringLiteral("a\nB\n"));
        // The abandoned load still uses `memory`, so it has to end before that goes out of scope.
        QThreadPool::globalInstance()->waitForDone();
    }

    void theSameChangeSetIsNotLoadedAgain()
    {
        MemoryLoader memory;
        Review review;
        review.controller.setSnapshotLoader(memory.function());
        const GitChangeContext context = memoryContext(QStringLiteral("feature"), {QStringLiteral("a.c")});
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loaded(context));
        QTRY_COMPARE(review.state.loadState().kind, LoadKind::document);
        const auto shown = review.state.loadState().document;
        QCOMPARE(memory.loads.load(), 1);

        // The same key again is a redraw: nothing happens.
        QSignalSpy scrolls(&review.state, &PaneState::scrollRequestChanged);
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loaded(context));
        // A reload of the change tree that brings the same change set back: the document returns
        // as it was, without a load and without moving the reader.
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loading());
        QCOMPARE(review.state.loadState().kind, LoadKind::loading);
        review.controller.setChangeTree(QStringLiteral("/repo"), ChangeTree::loaded(context));
        QCOMPARE(review.state.loadState().kind, LoadKind::document);
        QCOMPARE(review.state.loadState().document, shown);
        QCOMPARE(scrolls.count(), 0);
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(memory.loads.load(), 1);
    }

    void messagesInsteadOfADocument()
    {
        MemoryLoader memory;
        Review review;
        review.controller.setSnapshotLoader(memory.function());
        QCOMPARE(review.state.loadState().kind, LoadKind::empty);
        review.controller.setChangeTree(QStringLiteral("/repo"),
                                        ChangeTree::notRepository(QStringLiteral("Not here.")));
        QCOMPARE(review.state.loadState(), PaneState::LoadState::makeMessage(QStringLiteral("Not here.")));

        review.controller.setChangeTree(
            QStringLiteral("/repo"),
            ChangeTree::loaded(memoryContext(QStringLiteral("x"), {QStringLiteral("a.c")})));
        QTRY_COMPARE(review.state.loadState().kind, LoadKind::document);
        review.controller.setChangeTree(QStringLiteral("/repo"),
                                        ChangeTree::loaded(memoryContext(QStringLiteral("x"), {})));
        QCOMPARE(review.state.loadState(),
                 PaneState::LoadState::makeMessage(QStringLiteral("No changed files on this branch.")));
        QVERIFY(review.state.loadedEntries().isEmpty());
        QCOMPARE(review.state.loadedDocumentID(), std::optional<QString>());
        QCOMPARE(review.state.viewStateStore(),
                 std::optional(ChangeSetViewStateStore(QStringLiteral("/repo"), QStringLiteral("x"))));
    }

    void layoutSwitchKeepsTheReadersLineAndTheCommentFocus()
    {
        ScratchRepository repository;
        makeReview(repository);
        ReviewCommentsController comments;
        Review review(DiffLayoutMode::split);
        review.controller.setComments(&comments);
        CommentBinding commenting(review.state, review.controller, comments);
        review.controller.setChangeTree(repository.path(), ChangeTree::loaded(loadContext(repository)));
        QTRY_COMPARE_WITH_TIMEOUT(review.state.loadState().kind, LoadKind::document, 20000);

        comments.beginDraft(
            CommentDraft{QStringLiteral("c.txt"), ReviewComment::Origin::diff, 30, 30, QString()});
        comments.setDraftText(QStringLiteral("why?"));
        const ReviewComment selected = *comments.commitDraft();
        QCOMPARE(comments.selectedCommentID(), std::optional(selected.id));
        review.controller.topLineDidChange(review.headerOf(QStringLiteral("c.txt")) + 3);

        review.controller.setLayout(DiffLayoutMode::unified);
        QCOMPARE(review.document().layout, DiffLayoutMode::unified);
        // The reader's line, the first below the sticky header bar (line 4 of c.txt), stays at its
        // height.
        QCOMPARE(review.state.scrollRequest()->line,
                 review.document().rowRange({4, 4}, QStringLiteral("c.txt"))->first);
        QCOMPARE(review.state.scrollRequest()->rowsBelowTop, std::optional(2));
        const auto rows = review.document().rowRange({30, 30}, QStringLiteral("c.txt"));
        QVERIFY(rows);
        QCOMPARE(review.state.focusedDocumentRange(), rows);

        // A draft in the review document keeps its rows too, and they take the focus.
        comments.beginDraft(
            CommentDraft{QStringLiteral("a.txt"), ReviewComment::Origin::diff, 10, 10, QString()});
        review.controller.setLayout(DiffLayoutMode::split);
        const auto draftRows = review.document().rowRange({10, 10}, QStringLiteral("a.txt"));
        QVERIFY(draftRows);
        QCOMPARE(commenting.draftAnchorRows(), draftRows);
        QCOMPARE(review.state.focusedDocumentRange(), draftRows);

        // Without a selection or a draft the focus goes.
        comments.cancelDraft();
        review.controller.setLayout(DiffLayoutMode::unified);
        QCOMPARE(review.state.focusedDocumentRange(), std::optional<RowRange>());
    }

    // A file's header takes up two rows, at offsets 0 and 1, and both toggle it. Offset 2 is the
    // first code row and does nothing.
    void headerRowsToggleTheirFile()
    {
        MemoryLoader memory;
        Review review;
        QVERIFY(review.loadFromMemory(memory, {QStringLiteral("a.c"), QStringLiteral("b.c")}));
        const int header = review.headerOf(QStringLiteral("b.c"));
        review.controller.toggleCollapseAtDocumentLine(header + 2); // a code row
        QVERIFY(review.state.collapsedPaths().isEmpty());
        review.controller.toggleCollapseAtDocumentLine(header + 1);
        QCOMPARE(review.state.collapsedPaths(), QSet<QString>{QStringLiteral("b.c")});
        review.controller.toggleCollapseAtDocumentLine(review.headerOf(QStringLiteral("b.c")));
        QVERIFY(review.state.collapsedPaths().isEmpty());
        QVERIFY(!review.document().sectionForPath(QStringLiteral("b.c"))->isCollapsed);
    }

    // A lock file starts collapsed, with its reason, and is not reviewed: a click opens it for the
    // rest of the review without saving anything, and its box marks it reviewed without opening it.
    void filesToSkimStartCollapsedWithoutBeingReviewed()
    {
        ScratchRepository repository;
        repository.writeFile("a.txt", numberedLines("a", 10));
        repository.writeFile("yarn.lock", numberedLines("lock", 10));
        repository.commitAll("base");
        repository.switchBranch("feature");
        repository.writeFile("a.txt", numberedLines("A", 10));
        repository.writeFile("yarn.lock", numberedLines("LOCK", 10));
        repository.commitAll("change");
        const GitChangeContext context = loadContext(repository);
        QFile::remove(ChangeSetViewStateStore(repository.path(), context.branchName).fileUrl());
        const QString lock = QStringLiteral("yarn.lock");

        Review review;
        review.controller.setChangeTree(repository.path(), ChangeTree::loaded(context));
        QTRY_COMPARE_WITH_TIMEOUT(review.state.loadState().kind, LoadKind::document, 20000);
        QVERIFY(review.document().sectionForPath(lock)->isCollapsed);
        QVERIFY(!review.document().sectionForPath(QStringLiteral("a.txt"))->isCollapsed);
        QVERIFY(review.state.collapsedPaths().isEmpty());
        QCOMPARE(review.state.foldedPaths(), QSet<QString>{lock});
        QCOMPARE(review.state.reviewProgress(), (ReviewedFiles::Progress{0, 2}));

        QSignalSpy saves(&review.controller.viewStateSaver(), &ViewStateSaver::saveStarted);
        review.controller.toggleCollapse(lock);
        QVERIFY(!review.document().sectionForPath(lock)->isCollapsed);
        QVERIFY(review.state.foldedPaths().isEmpty());
        QCOMPARE(saves.count(), 0);
        // Collapsed as reviewed and expanded again, it stays open.
        review.controller.toggleCollapse(lock);
        QCOMPARE(review.state.collapsedPaths(), QSet<QString>{lock});
        review.controller.toggleCollapse(lock);
        QVERIFY(!review.document().sectionForPath(lock)->isCollapsed);
        QVERIFY(review.state.collapsedPaths().isEmpty());

        // A refresh that brings a new version keeps it open, and a new lock file starts collapsed.
        repository.writeFile("yarn.lock", numberedLines("LOCKED", 10));
        repository.writeFile("sub/Cargo.lock", numberedLines("crate", 3));
        QSignalSpy refreshed(&review.controller, &DocumentController::refreshed);
        review.controller.refresh();
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 20000);
        QVERIFY(review.document().sectionForPath(QStringLiteral("sub/Cargo.lock")));
        QVERIFY(!review.document().sectionForPath(lock)->isCollapsed);
        QVERIFY(review.document().sectionForPath(QStringLiteral("sub/Cargo.lock"))->isCollapsed);
        QCOMPARE(review.state.foldedPaths(), QSet<QString>{QStringLiteral("sub/Cargo.lock")});

        // In a new review it starts collapsed again; its box marks it reviewed and keeps it closed.
        Review again;
        again.controller.setChangeTree(repository.path(), ChangeTree::loaded(loadContext(repository)));
        QTRY_COMPARE_WITH_TIMEOUT(again.state.loadState().kind, LoadKind::document, 20000);
        QVERIFY(again.document().sectionForPath(lock)->isCollapsed);
        QSignalSpy againSaves(&again.controller.viewStateSaver(), &ViewStateSaver::saveStarted);
        again.controller.toggleReviewed(lock);
        QVERIFY(again.document().sectionForPath(lock)->isCollapsed);
        QCOMPARE(again.state.collapsedPaths(), QSet<QString>{lock});
        QCOMPARE(again.state.foldedPaths(), QSet<QString>{QStringLiteral("sub/Cargo.lock")});
        QCOMPARE(again.state.reviewProgress(), (ReviewedFiles::Progress{1, 3}));
        QCOMPARE(againSaves.count(), 1);
        QCOMPARE(againSaves.last().at(0).value<ChangeSetViewState>().collapsedPaths, QStringList{lock});
    }

    void backgroundRebuildsEndAsRebuildsAtOnce_data()
    {
        QTest::addColumn<QStringList>("steps"); // a file toggles it; "wait" waits for the rebuild,
                                                // "layout" switches to the other layout
        QTest::addColumn<bool>("split");
        const QList<std::pair<const char *, QStringList>> steps{
            {"one file", {"b.c"}},
            {"collapsed and expanded before it is shown", {"b.c", "b.c"}},
            {"two files", {"b.c", "d.c"}},
            {"two files, the first back", {"b.c", "d.c", "b.c"}},
            {"one shown, then another", {"b.c", "wait", "d.c"}},
            {"collapsed, shown, expanded", {"b.c", "wait", "b.c"}},
            {"the layout switched meanwhile", {"b.c", "layout"}},
            {"a file toggled after a layout switch", {"b.c", "layout", "a.c"}},
        };
        // Each of the eight step lists runs in both layouts, which makes 16 rows with names such
        // as "split, one file".
        for (const bool split : {false, true}) {
            for (const auto &[name, list] : steps)
                QTest::addRow("%s, %s", split ? "split" : "unified", name) << list << split;
        }
    }

    // Collapses and expansions rebuilt in the background, however quickly they follow each
    // other, end in the document of the collapsed files that rebuilding at once shows.
    void backgroundRebuildsEndAsRebuildsAtOnce()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, split);
        const QStringList paths{"a.c", "b.c", "c.c", "d.c"};
        MemoryLoader backgroundMemory;
        MemoryLoader atOnceMemory;
        Review background(split ? DiffLayoutMode::split : DiffLayoutMode::unified);
        Review atOnce(split ? DiffLayoutMode::split : DiffLayoutMode::unified);
        background.controller.setBackgroundRebuildRows(0);
        atOnce.controller.setBackgroundRebuildRows(std::numeric_limits<int>::max());
        QVERIFY(background.loadFromMemory(backgroundMemory, paths));
        QVERIFY(atOnce.loadFromMemory(atOnceMemory, paths));
        QSignalSpy rebuilding(&background.controller, &DocumentController::rebuildingChanged);

        QString lastToggled;
        for (const QString &step : std::as_const(steps)) {
            if (step == QLatin1String("wait")) {
                QTRY_VERIFY(!background.controller.isRebuilding());
                continue;
            }
            if (step == QLatin1String("layout")) {
                for (Review *review : {&background, &atOnce})
                    review->controller.setLayout(review->controller.layout() == DiffLayoutMode::split
                                                     ? DiffLayoutMode::unified
                                                     : DiffLayoutMode::split);
                // The new layout's document is built for the collapsed files as they are.
                QVERIFY(!background.controller.isRebuilding());
                continue;
            }
            const SideBySideDocument *shown = background.state.document();
            background.controller.toggleCollapse(step);
            atOnce.controller.toggleCollapse(step);
            lastToggled = step;
            // The collapsed files change at once; the shown document when it is ready.
            QCOMPARE(background.state.collapsedPaths(), atOnce.state.collapsedPaths());
            QVERIFY(background.controller.isRebuilding());
            QCOMPARE(background.state.document(), shown);
        }
        QTRY_VERIFY(!background.controller.isRebuilding());
        QCOMPARE(rebuilding.count() % 2, 0); // every start ended
        QCOMPARE(background.state.collapsedPaths(), atOnce.state.collapsedPaths());
        QCOMPARE(background.document(), atOnce.document());
        QCOMPARE(background.document(), SideBySideDocument::build(background.state.loadedEntries(),
                                                                  background.state.collapsedPaths(),
                                                                  background.controller.layout()));
        if (!lastToggled.isEmpty() && steps.last() != QLatin1String("layout"))
            QCOMPARE(background.state.scrollRequest()->line, background.headerOf(lastToggled));
        // A result that arrives late changes nothing.
        const SideBySideDocument *shown = background.state.document();
        QTest::qWait(50);
        QCOMPARE(background.state.document(), shown);
    }

    void aRebuildForAReplacedReviewIsDropped()
    {
        MemoryLoader memory;
        Review review;
        review.controller.setBackgroundRebuildRows(0);
        QVERIFY(review.loadFromMemory(memory, {QStringLiteral("a.c"), QStringLiteral("b.c")}));
        review.controller.toggleCollapse(QStringLiteral("b.c"));
        QVERIFY(review.controller.isRebuilding());
        // The new tree belongs to another branch and has another file, so the rebuild for the old
        // review ends at once, before the new document is loaded.
        review.controller.setChangeTree(QStringLiteral("/repo"),
                                        ChangeTree::loaded(memoryContext(QStringLiteral("y"), {"c.c"})));
        QVERIFY(!review.controller.isRebuilding());
        QTRY_COMPARE(review.state.loadState().kind, LoadKind::document);
        // A rebuild that still got through would bring back a.c and b.c, and with them two
        // sections instead of one.
        QTest::qWait(50);
        QCOMPARE(review.document().sections.size(), 1);
        QCOMPARE(review.document().sections.first().file.path, QStringLiteral("c.c"));
    }

    void scrollingSavesOnceAfterTheLastReport()
    {
        MemoryLoader memory;
        Review review;
        QVERIFY(review.loadFromMemory(memory, {QStringLiteral("a.c"), QStringLiteral("b.c")}));
        ViewStateSaver &saver = review.controller.viewStateSaver();
        QSignalSpy saves(&saver, &ViewStateSaver::saveStarted);

        review.controller.topLineDidChange(500); // past every section: nothing to remember
        QVERIFY(!saver.isScheduled());
        review.controller.topLineDidChange(2);
        QVERIFY(saver.isScheduled());
        // Time passes without events, so the first report's save cannot come meanwhile however
        // long the machine takes; it would be due 500 ms after the second report.
        QTest::qSleep(300);
        QElapsedTimer sinceLast;
        sinceLast.start();
        review.controller.topLineDidChange(review.headerOf(QStringLiteral("b.c")) + 1);
        QCOMPARE(saves.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 20'000);
        // The second report started the wait again. Only a lower bound, less the 5 % a coarse
        // timer may fire early: a busy machine can make the save later, never earlier.
        QVERIFY2(sinceLast.elapsed() >= ViewStateSaver::debounceInterval.count() * 9 / 10,
                 qPrintable(QString::number(sinceLast.elapsed())));
        QCOMPARE(saves.first().at(0).value<ChangeSetViewState>(),
                 (ChangeSetViewState{{}, QStringLiteral("b.c"), 1}));
        QTest::qWait(int(ViewStateSaver::debounceInterval.count()) + 200);
        QCOMPARE(saves.count(), 1);
    }

    // A view state that cannot be written is said in the status line, without a dialog, until a
    // save succeeds; statuses shown meanwhile pass over it, and the next change saves again.
    void aStateThatCannotBeSavedIsSaidUntilASaveSucceeds()
    {
        QTemporaryDir data;
        const QString blocker = data.filePath(QStringLiteral("Vantrel"));
        QVERIFY(writeFile(blocker, "a file where the folder should be"));
        MemoryLoader memory;
        memory.storageRoot = blocker + QStringLiteral("/ChangeSetViewState");
        Review review;
        review.controller.transientStatus().setAutoClearIntervalForTesting(std::chrono::milliseconds(50));
        QVERIFY(review.loadFromMemory(memory, {QStringLiteral("a.c"), QStringLiteral("b.c")}));
        ViewStateSaver &saver = review.controller.viewStateSaver();
        QSignalSpy failures(&saver, &ViewStateSaver::failureChanged);

        review.controller.toggleCollapse(QStringLiteral("a.c"));
        QTRY_VERIFY(saver.failure());
        QVERIFY(!saver.failure()->isEmpty());
        const QString status = ViewStateSaver::failureStatus(*saver.failure());
        QCOMPARE(status, QStringLiteral("Couldn’t save the review state — ") + *saver.failure());
        QCOMPARE(review.state.transientStatus(), std::optional(status));

        // A status of its own passes over it; once that clears, the failure is said again.
        review.changes.jump(true);
        QVERIFY(review.state.transientStatus() != std::optional(status));
        QTRY_COMPARE(review.state.transientStatus(), std::optional(status));

        // Failing again for the same reason is no news.
        review.controller.toggleCollapse(QStringLiteral("b.c"));
        ViewStateSaveQueue::waitForPendingSaves();
        QCoreApplication::processEvents();
        QCOMPARE(failures.count(), 1);

        // Once the folder can be made, the next change is saved and the status goes.
        QVERIFY(QFile::remove(blocker));
        review.controller.toggleCollapse(QStringLiteral("b.c"));
        QTRY_VERIFY(!saver.failure());
        QCOMPARE(review.state.transientStatus(), std::optional<QString>());
        ViewStateSaveQueue::waitForPendingSaves();
        QCOMPARE(ChangeSetViewStateStore(QStringLiteral("/repo"), QStringLiteral("x"), memory.storageRoot)
                     .load()
                     .collapsedPaths,
                 QStringList{QStringLiteral("a.c")});
    }

    // Syntax colours that wait for a highlighter worker are said in the status line for as long
    // as they wait; a state that cannot be saved is said before them.
    void heldUpColoursAreSaidWhileTheyWait()
    {
        QTemporaryDir data;
        const QString blocker = data.filePath(QStringLiteral("Vantrel"));
        QVERIFY(writeFile(blocker, "a file where the folder should be"));
        MemoryLoader memory;
        memory.storageRoot = blocker + QStringLiteral("/ChangeSetViewState");
        Review review;
        QVERIFY(review.loadFromMemory(memory, {QStringLiteral("a.c"), QStringLiteral("b.c")}));
        const std::optional<QString> heldUp(QStringLiteral("Syntax colours unavailable — retrying"));
        QCOMPARE(DocumentController::highlighterHeldUpStatus(), *heldUp);

        review.controller.setHighlighterHeldUp(true);
        QCOMPARE(review.state.transientStatus(), heldUp);
        review.controller.toggleCollapse(QStringLiteral("a.c"));
        QTRY_VERIFY(review.controller.viewStateSaver().failure());
        const std::optional<QString> failure(
            ViewStateSaver::failureStatus(*review.controller.viewStateSaver().failure()));
        QCOMPARE(review.state.transientStatus(), failure);
        // Colours coming back leave the failure said; the failure going leaves nothing.
        review.controller.setHighlighterHeldUp(false);
        QCOMPARE(review.state.transientStatus(), failure);
        review.controller.setHighlighterHeldUp(true);
        QVERIFY(QFile::remove(blocker));
        review.controller.toggleCollapse(QStringLiteral("b.c"));
        QTRY_VERIFY(!review.controller.viewStateSaver().failure());
        QCOMPARE(review.state.transientStatus(), heldUp);
        review.controller.setHighlighterHeldUp(false);
        QCOMPARE(review.state.transientStatus(), std::optional<QString>());
    }

    void jumpingFromChangeToChange()
    {
        ScratchRepository repository;
        makeReview(repository);
        Review review;
        QSignalSpy statuses(&review.state, &PaneState::transientStatusChanged);
        QElapsedTimer shown;
        shown.start();
        review.changes.jump(true);
        QCOMPARE(review.state.transientStatus(),
                 std::optional<QString>(QStringLiteral("Changes are still loading…")));
        // It clears itself after the full interval, less what a busy machine took to get here.
        QVERIFY(review.controller.transientStatus().isClearPending());
        QVERIFY(review.controller.transientStatus().remainingTime() > 2600 - shown.elapsed());

        review.controller.setChangeTree(repository.path(), ChangeTree::loaded(loadContext(repository)));
        QTRY_COMPARE_WITH_TIMEOUT(review.state.loadState().kind, LoadKind::document, 20000);
        const QList<int> targets = review.document().changeJumpTargets();
        QCOMPARE(targets.size(), 3); // one run of changes per file: context rows do not split a run
        review.controller.topLineDidChange(1);

        const ChangeJumpRequest next = ChangeJumpRequest::make(true);
        review.changes.handleRequest(next);
        QCOMPARE(review.state.transientStatus(), std::optional<QString>(QStringLiteral("Change 1 of 3")));
        QCOMPARE(review.state.scrollRequest()->line, std::max(targets.at(0) - 3, 1));
        review.changes.handleRequest(next); // the same request again: no jump
        QCOMPARE(review.changes.anchor()->index, 0);
        // The view reports where the jump landed, which parks the anchor; the next jump follows it.
        review.controller.topLineDidChange(review.state.scrollRequest()->line);
        review.changes.handleRequest(ChangeJumpRequest::make(true));
        QCOMPARE(review.state.transientStatus(), std::optional<QString>(QStringLiteral("Change 2 of 3")));
        review.controller.topLineDidChange(review.state.scrollRequest()->line);
        review.changes.jump(false);
        QCOMPARE(review.state.transientStatus(), std::optional<QString>(QStringLiteral("Change 1 of 3")));
        review.controller.topLineDidChange(review.state.scrollRequest()->line);
        review.changes.jump(false);
        QCOMPARE(review.state.transientStatus(), std::optional<QString>(QStringLiteral("No changes above.")));
        QCOMPARE(review.changes.anchor()->index, 0);
    }

    void statusLinesClearThemselves()
    {
        PaneState state;
        TransientStatus status(state);
        status.setAutoClearIntervalForTesting(std::chrono::milliseconds(300));
        status.show(QStringLiteral("first"));
        // Time passes without events, so the first status cannot clear meanwhile however long the
        // machine takes; its clear would be due 100 ms after the second is shown.
        QTest::qSleep(200);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        status.show(QStringLiteral("second"));
        QCOMPARE(state.transientStatus(), std::optional<QString>(QStringLiteral("second")));
        QTRY_COMPARE_WITH_TIMEOUT(state.transientStatus(), std::optional<QString>(), 20'000);
        // The second status got its full time, counted from when it was shown. Only a lower bound:
        // a busy machine can clear it later, never earlier (the timer is precise).
        QVERIFY2(sinceSecond.elapsed() >= 300, qPrintable(QString::number(sinceSecond.elapsed())));

        status.show(QStringLiteral("clearing"));
        status.show(QStringLiteral("Resolving…"), false);
        QVERIFY(!status.isClearPending());
        QTest::qWait(450);
        QCOMPARE(state.transientStatus(), std::optional<QString>(QStringLiteral("Resolving…")));
        status.clear();
        QCOMPARE(state.transientStatus(), std::optional<QString>());
        QCOMPARE(TransientStatus::autoClearInterval, std::chrono::milliseconds(2800));

        // A standing status lies beneath the others: it never replaces one being shown, and each
        // that clears, by itself or cleared, gives way back to it.
        status.show(QStringLiteral("Resolving…"), false);
        status.setStanding(QStringLiteral("lasting"));
        QCOMPARE(state.transientStatus(), std::optional<QString>(QStringLiteral("Resolving…")));
        status.clear();
        QCOMPARE(state.transientStatus(), std::optional<QString>(QStringLiteral("lasting")));
        status.show(QStringLiteral("passing"));
        QTRY_COMPARE(state.transientStatus(), std::optional<QString>(QStringLiteral("lasting")));
        status.setStanding(std::nullopt);
        QCOMPARE(state.transientStatus(), std::optional<QString>());
    }
};

// Supplies main with an application object, which the timers and queued results need. The moc
// include that follows is required because the Q_OBJECT class is defined in a source file, not in
// a header.
QTEST_MAIN(TestReviewDocumentController)
#include "tst_reviewdocumentcontroller.moc"
