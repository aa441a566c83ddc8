// A review open on a scratch repository while an agent edits, stages, commits, switches branch
// and deletes: every step reaches the review in place, without the loading placeholder, keeping
// the reader's line, reviewed files and comments.
#include "background/viewstatesavequeue.h"
#include "comments/reviewcommentscontroller.h"
#include "documents/documententries.h"
#include "review/comments/commentbinding.h"
#include "review/loading/documentcontroller.h"
#include "review/loading/repositoryfollower.h"
#include "review/panestate.h"
#include "scratchrepository.h"
#include "settings/changesetviewstatestore.h"
#include "shell/appstate.h"
#include "testfiles.h"
#include "teststorage.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

using LoadKind = PaneState::LoadState::Kind;
using namespace std::chrono_literals;

QByteArray numberedLines(const QString &prefix, int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("%1 %2\n").arg(prefix).arg(i).toUtf8();
    return text;
}

// Branch "feature" changes a.txt, b.txt and f.txt (60 lines) of main; c.txt stays as on main.
void makeReview(ScratchRepository &repository)
{
    repository.writeFile("a.txt", numberedLines("a", 10));
    repository.writeFile("b.txt", numberedLines("b", 10));
    repository.writeFile("c.txt", numberedLines("c", 10));
    // The 60 lines read "old f n" here and "f n" on feature, so the whole file differs and a draft
    // or comment can sit on any of its lines. a.txt and b.txt merely gain one line at the end.
    repository.writeFile("f.txt", numberedLines("old f", 60));
    repository.commitAll("base");
    repository.switchBranch("feature");
    repository.writeFile("a.txt", numberedLines("a", 10) + "a added\n");
    repository.writeFile("b.txt", numberedLines("b", 10) + "b added\n");
    repository.writeFile("f.txt", numberedLines("f", 60));
    repository.commitAll("feature work");
}

// Everything a review window holds of one project, wired the way the window wires it.
struct Review {
    // The order of the members matters. `project` is built from `settings`, `controller` refers to
    // `state`, and `commenting` and `follower` refer to members above them. C++ builds them in
    // this order and destroys them in reverse, so a reference never outlives what it points to.
    QSettings settings;
    AppState project;
    PaneState state;
    DocumentController controller{state};
    ReviewCommentsController comments;
    CommentBinding commenting{state, controller, comments};
    RepositoryFollower follower{state, controller, &project};
    // Each load state the pane went through since the list was last cleared, in order. A loading
    // placeholder that flashed up between two documents stays visible here, though the final state
    // would hide it.
    QList<LoadKind> shownKinds;

    Review(const QString &root, const QString &settingsFile)
        : settings(settingsFile, QSettings::IniFormat)
        , project(root, AppState::ConfigurationStore::standard(settings))
    {
        // Both connections are made before `loadChangeTreeIfNeeded()` at the end of the
        // constructor, so the first change of the tree already reaches the controller and the
        // first load state is already recorded.
        QObject::connect(&project, &AppState::changeTreeStateChanged, &controller,
                         [this] { controller.setChangeTree(project.rootUrl(), project.changeTreeState()); });
        QObject::connect(&state, &PaneState::loadStateChanged, &controller,
                         [this] { shownKinds.append(state.loadState().kind); });
        controller.setComments(&comments);
        project.loadChangeTreeIfNeeded();
    }

    // The first document is shown and the watcher is in place.
    bool ready()
    {
        if (!QTest::qWaitFor([this] { return state.document() != nullptr; }, 20000))
            return false;
        // Without this turn of the event loop `settle()` could find no targets pending simply
        // because they had not been asked for yet, and a test would change files before they are
        // watched.
        QCoreApplication::processEvents(); // the follower asks for the targets of the entries
        return settle();
    }
    // Waits until the review is idle: no burst pending, nothing loading or refreshing.
    bool settle(int timeout = 20000)
    {
        // The conditions must hold together in one poll. Work passes from one stage to the next,
        // from the watcher's burst to the tree, the refresh and the load, so a single idle stage
        // says little. `qWaitFor` runs the event loop between polls, which lets that work go on.
        const bool ok = QTest::qWaitFor(
            [this] {
                return !follower.watcher().isPending() && !follower.watcher().hasPendingTargets()
                       && !controller.isRefreshing() && !controller.isLoading()
                       && project.changeTreeState().kind != AppState::ChangeTreeState::Kind::loading;
            },
            timeout);
        // Prints the values in the order the message names them, so a timeout in the log shows
        // which stage was still busy.
        if (!ok)
            qWarning() << "not idle: burst pending, targets pending, refreshing, loading, tree kind, "
                          "refreshes, watched"
                       << follower.watcher().isPending() << follower.watcher().hasPendingTargets()
                       << controller.isRefreshing() << controller.isLoading()
                       << int(project.changeTreeState().kind) << follower.refreshCount()
                       << follower.watcher().watchedPaths().size();
        return ok;
    }
    // Needs a loaded document, as the pointer is dereferenced unchecked. `shows()` and `section()`
    // test for one first; other callers run after `ready()`.
    const SideBySideDocument &document() const { return *state.document(); }
    bool shows(const QString &text) const
    {
        // Searches the right column of the whole document for a substring. Text that exists on the
        // left alone is not found, and "save 5" would also match "save 50", so the tests look for
        // text that nothing earlier contains.
        return state.document() && document().column(Side::right).text.contains(text);
    }
    std::optional<SideBySideDocument::Section> section(const QString &path) const
    {
        return state.document() ? document().sectionForPath(path) : std::nullopt;
    }
    // The row showing the text in the file's section.
    int rowOf(const QString &path, const QString &text) const
    {
        // The path must have a section. Rows count from 1 while the split list counts from 0,
        // hence `row - 1`. The whole row has to match, so "f 4" does not find "f 40", and the
        // search stays between header and end row, so equal text in another file is not taken.
        // Gives -1 when no row matches.
        const auto found = section(path);
        const QStringList rows = document().column(Side::right).text.split(QLatin1Char('\n'));
        for (int row = found->headerLine; row <= found->endLine; ++row) {
            if (rows.value(row - 1) == text)
                return row;
        }
        return -1;
    }
};

using Step = std::function<void(ScratchRepository &)>;
using Check = std::function<bool(const Review &)>;

} // namespace

// Lets the test table store the functions in its columns and `QFETCH` read them back. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace
// above.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Check)

class TestReviewFollowing : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_settingsDir;
    QString settingsFile() const { return m_settingsDir.filePath(QStringLiteral("defaults.ini")); }

private slots:
    void initTestCase()
    {
        // Runs once before the tests, ahead of any scratch repository or settings file. A failed
        // check here makes Qt Test skip all the tests, so none of them runs against the user's own
        // storage.
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(TestStorage::isolate());
        QVERIFY(m_settingsDir.isValid());
        // With this set, Git leaves out optional work that needs a lock, such as writing back a
        // refreshed index during `git status`. A refresh that reads the status therefore does not
        // itself change the repository being watched.
        qputenv("GIT_OPTIONAL_LOCKS", "0"); // as the application does at start
    }

    // Runs after each test and each data row, so a save still queued by one review cannot run into
    // the next one.
    void cleanup() { ViewStateSaveQueue::waitForPendingSaves(); }

    void everyKindOfChangeReachesTheReview_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<Check>("arrived");
        // Whether the change set is brought up to date from the work tree alone, HEAD and the
        // refs being as they were; a commit or a branch switch loads it whole.
        QTest::addColumn<bool>("workTreeOnly");
        // After a first refresh the next one knows the repository: it loads the entries of the
        // files whose content changed while it reads the status, and keeps them only when the
        // status names the same files.
        QTest::addColumn<bool>("primed");
        // Each of the six changes is listed twice, giving twelve rows: once as the first refresh
        // after the load and once after an earlier refresh.
        for (const bool primed : {false, true}) {
            // Returns the new row by reference so that the values can be streamed into it. They
            // must follow the order of the columns: step, check, `workTreeOnly`, `primed`.
            const auto row = [primed](const char *name) -> QTestData & {
                return QTest::addRow("%s%s", name, primed ? ", after a refresh" : "");
            };
            row("an edit") << Step([](ScratchRepository &r) {
                r.writeFile("a.txt", "rewritten by the agent\n");
            }) << Check([](const Review &review) { return review.shows("rewritten by the agent"); })
                           << true << primed;
            row("a new untracked file in a new folder")
                << Step([](ScratchRepository &r) { r.writeFile("notes/todo.md", "remember this\n"); })
                << Check([](const Review &review) { return review.shows("remember this"); }) << true
                << primed;
            // The check wants more than the file's text: its status has to be added and the newest
            // commit in the project has to be the agent's, so the commit list must have been
            // renewed as well.
            row("a commit") << Step([](ScratchRepository &r) {
                r.writeFile("committed.txt", "committed text\n");
                r.commitAll("agent commit");
            }) << Check([](const Review &review) {
                const auto section = review.section("committed.txt");
                return section && section->file.status == GitFileStatus::added()
                       && !review.project.commits().isEmpty()
                       && review.project.commits().first().subject == QLatin1String("agent commit");
            }) << false << primed;
            // c.txt is the same on main and feature, so it has no section until this step. Staging
            // touches the index but neither HEAD nor a ref, so the work tree alone is still
            // enough.
            row("a staged change") << Step([](ScratchRepository &r) {
                r.writeFile("c.txt", numberedLines("c", 10) + "staged line\n");
                r.git({"add", "c.txt"});
            }) << Check([](const Review &review) { return review.shows("staged line"); })
                                   << true << primed;
            row("a deleted file") << Step([](ScratchRepository &r) { r.removeFile("c.txt"); })
                                  << Check([](const Review &review) {
                                         const auto section = review.section("c.txt");
                                         return section && section->file.status == GitFileStatus::deleted();
                                     })
                                  << true << primed;
            // "other" starts from main, so the changes made on feature drop out: a.txt must lose
            // its section and other.txt must come first. The review may pass through the states in
            // between; the check waits for the last one.
            row("a branch switch") << Step([](ScratchRepository &r) {
                r.switchBranch("main", false);
                r.switchBranch("other");
                r.writeFile("other.txt", "on the other branch\n");
                r.commitAll("other work");
            }) << Check([](const Review &review) {
                return review.shows("on the other branch") && !review.section("a.txt")
                       && review.state.loadedEntries().first().file.path == QLatin1String("other.txt");
            }) << false << primed;
        }
    }

    void everyKindOfChangeReachesTheReview()
    {
        QFETCH(Step, step);
        QFETCH(Check, arrived);
        QFETCH(bool, workTreeOnly);
        QFETCH(bool, primed);
        ScratchRepository repository;
        makeReview(repository);
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        if (primed) {
            review.controller.refresh();
            QVERIFY(review.settle());
        }
        // If the check already held before the step, the wait below would pass at once and prove
        // nothing.
        QVERIFY(!arrived(review));
        const int refreshesBefore = review.follower.refreshCount();
        // Counts the refreshes that were not made from the work tree alone. It is connected after
        // the priming refresh, which therefore does not count.
        int wholeLoads = 0;
        QObject::connect(
            &review.controller, &DocumentController::refreshed, &review.controller,
            [&wholeLoads](const ReviewRefreshResult &result) { wholeLoads += !result.workTreeOnly; });

        step(repository);
        QVERIFY2(QTest::qWaitFor([&] { return arrived(review); }, 20000),
                 "the change never reached the review");
        QVERIFY(review.follower.refreshCount() > refreshesBefore);
        // The change can be visible while a further refresh is still under way, so the counter and
        // the entries are read once the review is idle.
        QVERIFY(review.settle());
        // Compares two yes-or-no answers. An edit needs exactly zero whole loads; a commit or a
        // branch switch needs at least one, and a second one, say from a step seen in two bursts,
        // passes too.
        QCOMPARE(wholeLoads == 0, workTreeOnly);
        // What the refreshes kept and read again is what a load from scratch makes.
        const std::optional<GitChangeContext> &context = review.project.changeTreeState().context;
        QVERIFY(context);
        QCOMPARE(review.state.loadedEntries(), GitChangeSet::loadDocumentEntries(*context));
    }

    void aFileChangedBackToItsCommittedContentLeavesTheReview()
    {
        ScratchRepository repository;
        makeReview(repository);
        // Both files are changed before the review is built, so its first load already contains
        // the uncommitted lines and the test can watch them go.
        repository.writeFile("c.txt", numberedLines("c", 10) + "for a moment\n");
        repository.writeFile("a.txt", numberedLines("a", 10) + "a added\nuncommitted\n");
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        QVERIFY(review.section("c.txt") && review.shows("uncommitted"));
        int wholeLoads = 0;
        QObject::connect(
            &review.controller, &DocumentController::refreshed, &review.controller,
            [&wholeLoads](const ReviewRefreshResult &result) { wholeLoads += !result.workTreeOnly; });

        // c.txt was changed in the work tree alone; a.txt keeps the change of its commit.
        repository.writeFile("c.txt", numberedLines("c", 10));
        repository.writeFile("a.txt", numberedLines("a", 10) + "a added\n");
        // Waits for both effects together, since the two saves may arrive in separate refreshes.
        // c.txt loses its section entirely, while a.txt loses one line and keeps "a added".
        QVERIFY(
            QTest::qWaitFor([&] { return !review.section("c.txt") && !review.shows("uncommitted"); }, 20000));
        QVERIFY(review.shows("a added"));
        QVERIFY(review.settle());
        QCOMPARE(wholeLoads, 0);
    }

    void aBurstOfSavesIsOneRefresh()
    {
        ScratchRepository repository;
        makeReview(repository);
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        QTest::qWait(500); // nothing follows the load by itself
        QCOMPARE(review.follower.refreshCount(), 0);

        for (int save = 1; save <= 50; ++save)
            QVERIFY(writeFile(repository.filePath("a.txt"), QStringLiteral("save %1\n").arg(save).toUtf8()));
        // "save 50" is the content of the last write, so seeing it means the refresh read the file
        // after the burst and not somewhere in the middle.
        QVERIFY(QTest::qWaitFor([&] { return review.shows("save 50"); }, 20000));
        QVERIFY(review.settle());
        QTest::qWait(1500); // the refresh's own reads and Git runs bring no further refresh
        QCOMPARE(review.follower.refreshCount(), 1);
        // The status counts files, not saves: fifty writes to a.txt are one changed file.
        QCOMPARE(review.follower.status().lastChange, QStringLiteral("1 file changed"));
    }

    void theReaderKeepsTheirPlaceAndOnlyChangedFilesLoadAgain()
    {
        ScratchRepository repository;
        makeReview(repository);
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        const int top = review.rowOf("f.txt", "f 40");
        // Reports the row as the top one in place of a view, which is how the controller learns
        // the place it has to keep.
        review.controller.topLineDidChange(top);
        review.comments.beginDraft(CommentDraft{"f.txt", ReviewComment::Origin::diff, 45, 46, "f 45\nf 46"});
        // The draft is stored in lines of the file, its anchor in rows of the document, which also
        // holds the other sections. `rowRange` translates from one to the other.
        review.commenting.setDraftAnchorRows(review.document().rowRange({45, 46}, "f.txt"));
        review.shownKinds.clear();
        QList<int> reloaded;
        QObject::connect(
            &review.controller, &DocumentController::refreshed, &review.controller,
            [&reloaded](const ReviewRefreshResult &result) { reloaded.append(result.reloadedFileCount); });

        // The agent inserts lines above the reader's line in the same file.
        QByteArray text = numberedLines("f", 60);
        text.prepend("inserted 1\ninserted 2\ninserted 3\n");
        repository.writeFile("f.txt", text);
        QVERIFY(QTest::qWaitFor([&] { return review.shows("inserted 2"); }, 20000));
        QVERIFY(review.settle());

        QCOMPARE(review.shownKinds, QList<LoadKind>{LoadKind::document}); // no placeholder on the way
        QCOMPARE(review.state.topDocumentLine(), review.rowOf("f.txt", "f 40"));
        // The view puts a requested row below the sticky header bar, two rows down.
        QCOMPARE(review.state.scrollRequest()->line, review.rowOf("f.txt", "f 40") + 2);
        // Makes sure the place really moved. Otherwise the checks above would also pass if the top
        // row had merely been left alone.
        QVERIFY(review.state.topDocumentLine() != top);
        // The draft stays open and moves with its lines, three down.
        QVERIFY(review.comments.draft());
        QCOMPARE(*review.comments.draft(),
                 (CommentDraft{"f.txt", ReviewComment::Origin::diff, 48, 49, "f 45\nf 46"}));
        QCOMPARE(review.commenting.draftAnchorRows(), review.document().rowRange({48, 49}, "f.txt"));
        // A draft whose lines have moved but still read the same does not count as changed.
        QVERIFY(!review.commenting.draftLinesChanged());
        QCOMPARE(reloaded, QList<int>{1}); // f.txt alone was diffed again

        // A save that changes nothing changes nothing visible.
        review.shownKinds.clear();
        QSignalSpy scrolls(&review.state, &PaneState::scrollRequestChanged);
        const int refreshes = review.follower.refreshCount();
        repository.writeFile("f.txt", text);
        // The same bytes are written again, so there is no new text to wait for. The refresh count
        // is the one sign that the save was noticed and handled.
        QVERIFY(QTest::qWaitFor([&] { return review.follower.refreshCount() > refreshes; }, 20000));
        QVERIFY(review.settle());
        QVERIFY(review.shownKinds.isEmpty());
        QCOMPARE(scrolls.count(), 0);
    }

    void reviewedFilesReopenWhenTheirPatchChanges()
    {
        ScratchRepository repository;
        makeReview(repository);
        // Reads the same stored state as the review, found by repository path and branch name, so
        // the end of the test can check what was written.
        const ChangeSetViewStateStore store(repository.path(), "feature");
        {
            Review review(repository.path(), settingsFile());
            QVERIFY(review.ready());
            review.controller.toggleCollapse("a.txt");
            review.controller.toggleCollapse("b.txt");
            // Collapsing a file marks it as reviewed: two of the three changed files, with f.txt
            // still open.
            QCOMPARE(review.state.reviewProgress(), (ReviewedFiles::Progress{2, 3}));

            // Only another file changes: both stay collapsed.
            repository.writeFile("f.txt", numberedLines("f", 61));
            QVERIFY(QTest::qWaitFor([&] { return review.shows("f 61"); }, 20000));
            QVERIFY(review.settle());
            QCOMPARE(review.state.collapsedPaths(), (QSet<QString>{"a.txt", "b.txt"}));
            QVERIFY(review.state.changedSinceReviewedPaths().isEmpty());

            // b.txt changes: it opens again, marked, and no longer counts as reviewed.
            repository.writeFile("b.txt", numberedLines("b", 10) + "b added\nb later\n");
            QVERIFY(QTest::qWaitFor([&] { return review.shows("b later"); }, 20000));
            QVERIFY(review.settle());
            QCOMPARE(review.state.collapsedPaths(), QSet<QString>{"a.txt"});
            QCOMPARE(review.state.changedSinceReviewedPaths(), QSet<QString>{"b.txt"});
            QVERIFY(!review.section("b.txt")->isCollapsed);
            QCOMPARE(review.state.reviewProgress(), (ReviewedFiles::Progress{1, 3}));
            // The second review reads the stored state when it starts, so the first one's saves
            // must be finished by then.
            ViewStateSaveQueue::waitForPendingSaves();
        }
        // The mark survives a restart, and collapsing the file again clears it.
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        QCOMPARE(review.state.changedSinceReviewedPaths(), QSet<QString>{"b.txt"});
        review.controller.toggleCollapse("b.txt");
        QVERIFY(review.state.changedSinceReviewedPaths().isEmpty());
        QCOMPARE(review.state.reviewProgress(), (ReviewedFiles::Progress{2, 3}));
        ViewStateSaveQueue::waitForPendingSaves();
        // Collapsing b.txt again has to store a fingerprint for it once more, next to that of
        // a.txt, which was reviewed all along.
        QCOMPARE(store.load().reviewedFingerprints.keys(), (QStringList{"a.txt", "b.txt"}));
    }

    void anOlderStoredViewStateStillLoads()
    {
        ScratchRepository repository;
        makeReview(repository);
        const ChangeSetViewStateStore store(repository.path(), "feature");
        // This state names a collapsed file but has no fingerprints. The file must still count as
        // reviewed, and the anchor with offset 0 must bring the reader to the header row of b.txt.
        QVERIFY(writeFile(store.fileUrl(), "{\n  \"anchorLineOffset\" : 0,\n  \"anchorPath\" : \"b.txt\",\n"
                                           "  \"collapsedPaths\" : [\n    \"a.txt\"\n  ]\n}"));
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        QCOMPARE(review.state.collapsedPaths(), QSet<QString>{"a.txt"});
        QCOMPARE(review.state.reviewProgress(), (ReviewedFiles::Progress{1, 3}));
        QCOMPARE(review.state.scrollRequest()->line, review.section("b.txt")->headerLine);

        // From now on the present patch is the reviewed one.
        repository.writeFile("a.txt", "changed after the old state was stored\n");
        // The stored state held nothing to compare a.txt with, so noticing this change depends on
        // the patch having been remembered when the review loaded.
        QVERIFY(QTest::qWaitFor([&] { return review.state.changedSinceReviewedPaths().contains("a.txt"); },
                                20000));
        QVERIFY(review.settle());
    }

    void commentsKeepTheirLinesAndSayWhenTheCodeMoved()
    {
        ScratchRepository repository;
        makeReview(repository);
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        review.comments.beginDraft(CommentDraft{"f.txt", ReviewComment::Origin::diff, 10, 11, "f 10\nf 11"});
        review.comments.setDraftText("Rename these");
        const std::optional<ReviewComment> comment = review.comments.commitDraft();
        QVERIFY(comment);
        QVERIFY(review.state.commentsWithChangedLines().isEmpty());

        QByteArray text = numberedLines("f", 60);
        // The newline in the pattern ties it to the end of a line, and "f 11" ends just one of the
        // 60. The number of lines stays the same, so the comment's second line changes its text
        // without moving.
        text.replace("f 11\n", "f eleven\n");
        repository.writeFile("f.txt", text);
        QVERIFY(QTest::qWaitFor([&] { return review.state.commentsWithChangedLines().contains(comment->id); },
                                20000));
        QVERIFY(review.settle());
        QCOMPARE(review.comments.comments(), QList<ReviewComment>{*comment});
    }

    void pausedFollowingRemembersChangesUntilResumed()
    {
        ScratchRepository repository;
        makeReview(repository);
        Review review(repository.path(), settingsFile());
        QVERIFY(review.ready());
        review.follower.setPaused(true);
        repository.writeFile("a.txt", "while paused\n");
        // Pausing stops the refreshes but not the watching: the save is noticed and noted, while
        // the count stays at 0 and the old text stays on show.
        QVERIFY(QTest::qWaitFor([&] { return review.follower.status().hasWaitingChanges; }, 20000));
        QCOMPARE(review.follower.refreshCount(), 0);
        QVERIFY(!review.shows("while paused"));
        QCOMPARE(review.follower.status().text(QDateTime::currentDateTime()),
                 QStringLiteral("Paused \u00B7 changes waiting"));

        // Nothing is written after this, so the refresh that follows can come solely from the
        // change remembered during the pause.
        review.follower.setPaused(false);
        QVERIFY(QTest::qWaitFor([&] { return review.shows("while paused"); }, 20000));
        QCOMPARE(review.follower.refreshCount(), 1);
        QVERIFY(!review.follower.status().hasWaitingChanges);
        QVERIFY(review.settle());
    }
};

QTEST_MAIN(TestReviewFollowing)
#include "tst_reviewfollowing.moc"
