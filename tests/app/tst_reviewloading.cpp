/*
 * Checks how a review gets from a Git change set to what is first shown: which load is planned,
 * which document and saved view state the load hands over, which row is restored and where jumps
 * between changes land. One test loads a real scratch repository and compares the result with a
 * snapshot built from entries read in full. The others pass hand-made contexts, entries and row
 * numbers straight to the planning, snapshot and jump functions. Data-driven tests take their rows
 * from the slot of the same name ending in _data. Storage and Git configuration are isolated
 * before the first test runs.
 */
#include "changesetfixtures.h"
#include "documents/documententries.h"
#include "review/changes/changejumping.h"
#include "review/loadedreview.h"
#include "review/loading/loadplanning.h"
#include "review/reviewsnapshot.h"
#include "scratchrepository.h"
#include "teststorage.h"

#include <QtTest>

namespace {

using ChangeSetFixtures::changedFile;
using ChangeSetFixtures::entry;
using ChangeTree = AppState::ChangeTreeState;
using Plan = LoadPlanning::Plan;

// The defaults describe a branch "feature" compared with "main" under "/repo". Tests below rely on
// these values, for example in the expected ID prefix and the expected view-state store, so a
// changed default breaks them. The files keep the order of the paths, which matters because the
// document ID depends on it.
GitChangeContext context(const QStringList &paths, const GitDiffScope &scope = GitDiffScope::branch(),
                         const QString &branch = QStringLiteral("feature"),
                         std::optional<QString> base = QStringLiteral("main"))
{
    GitChangeContext result;
    result.repositoryRootURL = QStringLiteral("/repo");
    result.openedRootURL = QStringLiteral("/repo");
    result.branchName = branch;
    result.baseRef = std::move(base);
    result.scope = scope;
    for (const QString &path : paths)
        result.files.append(changedFile(path));
    return result;
}

// A file of `changedRows` modified lines after `contextRows` unchanged ones: its section ends at
// header + 2 + contextRows + 2 × changedRows − 1 in the unified layout.
QString body(int contextRows, int changedRows)
{
    // Both sides have the same number of lines, so one number fills both places: body(1, 2) starts
    // with "@@ -1,3 +1,3 @@", one context line plus two changed lines on each side.
    QString text = QStringLiteral("@@ -1,%1 +1,%1 @@\n").arg(contextRows + changedRows);
    for (int i = 0; i < contextRows; ++i)
        text += QStringLiteral(" same %1\n").arg(i);
    // All deletions come before the additions, so the unified layout shows them as one block of
    // old rows and then one block of new rows. The row numbers expected in restoreRow count on
    // this order.
    for (int i = 0; i < changedRows; ++i)
        text += QStringLiteral("-old %1\n").arg(i);
    for (int i = 0; i < changedRows; ++i)
        text += QStringLiteral("+new %1\n").arg(i);
    return text;
}

// Builds a saved view state as a test needs it. The collapsed paths may name files that are no
// longer in the change set, and the offset counts rows from the header of the anchor file, not
// from the top of the document.
ChangeSetViewState stored(QStringList collapsed, std::optional<QString> anchorPath = std::nullopt,
                          std::optional<qint64> offset = std::nullopt)
{
    return ChangeSetViewState{std::move(collapsed), std::move(anchorPath), offset};
}

} // namespace

// The class has no fields: each test builds its own data, so a test can be run alone or in another
// order. Only the isolation done in initTestCase is common to them.
class TestReviewLoading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Comes before any scratch repository exists, so that the Git settings of the user's
        // machine do not influence the commits and diffs made here. If a check in this slot fails,
        // Qt Test runs none of the test slots.
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(TestStorage::isolate());
    }

    // The load builds the document while the file texts are still being read: what it hands over
    // must be what the whole entries make.
    void loadedSnapshotIsTheOneTheWholeEntriesMake_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QStringList>("collapsed");
        QTest::newRow("unified") << DiffLayoutMode::unified << QStringList();
        QTest::newRow("split") << DiffLayoutMode::split << QStringList();
        // gone.txt is in no commit and not in the working tree, so it must be dropped from the
        // restored state while b.txt stays. That leaves one collapsed path out of the two saved.
        QTest::newRow("split, a file collapsed")
            << DiffLayoutMode::split << QStringList{QStringLiteral("b.txt"), QStringLiteral("gone.txt")};
        // c.txt is deleted on the feature branch. A deleted file is still an entry of the change
        // set, so its collapsed state has to survive the load.
        QTest::newRow("unified, a file collapsed")
            << DiffLayoutMode::unified << QStringList{QStringLiteral("c.txt")};
    }

    void loadedSnapshotIsTheOneTheWholeEntriesMake()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QStringList, collapsed);
        ScratchRepository repository;
        QVERIFY(repository.isValid());
        repository.writeFile("a.txt", "one\ntwo\nthree\n");
        repository.writeFile("b.txt", "keep\nchange me\nkeep\n");
        repository.writeFile("c.txt", "gone soon\n");
        repository.commitAll("base");
        repository.git({"checkout", "-q", "-b", "feature"});
        // The feature branch changes two files, one of them also growing by a line, and deletes a
        // third. new.txt is written after the commit and stays untracked, so the working tree
        // differs from the branch's last commit.
        repository.writeFile("a.txt", "one\n2\nthree\nfour\n");
        repository.writeFile("b.txt", "keep\nchanged\nkeep\n");
        repository.removeFile("c.txt");
        repository.commitAll("feature work");
        repository.writeFile("new.txt", "untracked\n");
        // This local variable hides the helper function of the same name for the rest of the test,
        // so the hand-made contexts are out of reach here.
        const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
        QVERIFY(!context.files.isEmpty());
        const ChangeSetViewStateStore store(context.repositoryRootURL, context.branchName);
        // The state has to be on disk before the load, because ReviewSnapshot::load gets no view
        // state as an argument. The second snapshot below is given store.load(), so both start
        // from the same saved anchor, b.txt with offset 1.
        QVERIFY(store.save(stored(collapsed, QStringLiteral("b.txt"), 1)));

        const ReviewSnapshot loaded = ReviewSnapshot::load(context.repositoryRootURL, context, layout);
        const QList<ChangeSetDocument::Entry> entries = GitChangeSet::loadDocumentEntries(context);
        // Guards the comparison against being empty of meaning: if no entry carried its new text,
        // the two snapshots could agree without showing that file texts arrive in the loaded
        // document.
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(),
                            [](const auto &e) { return e.newText.has_value(); }));
        // The content identities are taken over from the loaded snapshot, so they are an input
        // here and not something this test compares.
        const ReviewSnapshot whole = ReviewSnapshot::build(context, store, entries, store.load(), layout,
                                                           loaded.review.contentIdentities);
        QCOMPARE(loaded.review.entries, whole.review.entries);
        QCOMPARE(loaded.review.documentID(), whole.review.documentID());
        QCOMPARE(loaded.review.reviewed.collapsedPaths, whole.review.reviewed.collapsedPaths);
        // Comparing the two sets alone would also pass if both kept gone.txt, or if both lost
        // everything. The fixed size rules that out: each row with collapsed paths names exactly
        // one file that still exists.
        QCOMPARE(loaded.review.reviewed.collapsedPaths.size(), collapsed.isEmpty() ? 0 : 1);
        QCOMPARE(loaded.review.patchFingerprints, whole.review.patchFingerprints);
        QCOMPARE(loaded.review.reviewed.reviewedFingerprints, whole.review.reviewed.reviewedFingerprints);
        // Both pointers are checked first because the next line dereferences them. The documents
        // are compared by value, since each snapshot has its own way of building one.
        QVERIFY(loaded.review.document && whole.review.document);
        QVERIFY(*loaded.review.document == *whole.review.document);
        QCOMPARE(loaded.restoreRow, whole.restoreRow);
    }

    void documentIDTellsChangeSetsApart()
    {
        const GitChangeContext base = context({QStringLiteral("a.c"), QStringLiteral("b.c")});
        const QString id = LoadedReview::documentID(base);
        QVERIFY(id.startsWith(QStringLiteral("document:feature:main:branch:")));
        QCOMPARE(LoadedReview::documentID(base), id);

        // Each entry differs from the base context in one respect: fewer files, another file
        // order, another kind of scope, another commit, another branch or no base ref. An ID that
        // ignored one of these would make two change sets look the same, and the plan would then
        // keep the old document on screen.
        QStringList others;
        others << LoadedReview::documentID(context({QStringLiteral("a.c")}))
               << LoadedReview::documentID(context({QStringLiteral("b.c"), QStringLiteral("a.c")}))
               << LoadedReview::documentID(context({QStringLiteral("a.c"), QStringLiteral("b.c")},
                                                   GitDiffScope::since(QStringLiteral("x"))))
               << LoadedReview::documentID(context({QStringLiteral("a.c"), QStringLiteral("b.c")},
                                                   GitDiffScope::commit(QStringLiteral("x"))))
               << LoadedReview::documentID(context({QStringLiteral("a.c"), QStringLiteral("b.c")},
                                                   GitDiffScope::commit(QStringLiteral("y"))))
               << LoadedReview::documentID(context({QStringLiteral("a.c"), QStringLiteral("b.c")},
                                                   GitDiffScope::branch(), QStringLiteral("other")))
               << LoadedReview::documentID(context({QStringLiteral("a.c"), QStringLiteral("b.c")},
                                                   GitDiffScope::branch(), QStringLiteral("feature"),
                                                   std::nullopt));
        // The last entry is the one without a base ref. Its scope is still the branch scope, but
        // the ID names the work tree instead, so this check depends on that entry staying last in
        // the list.
        QVERIFY(others.last().contains(QStringLiteral(":worktree:")));
        for (const QString &other : std::as_const(others))
            QVERIFY2(other != id, qPrintable(other));
        // The loop above only compares with the base ID. A set drops duplicates, so equal sizes
        // mean that the variants also differ from each other.
        QCOMPARE(QSet<QString>(others.cbegin(), others.cend()).size(), others.size());

        // The same path with another status counts as another change set, so a file going from
        // modified to added, for example, causes a new load.
        GitChangeContext statusChanged = base;
        statusChanged.files[0].status = GitFileStatus::added();
        QVERIFY(LoadedReview::documentID(statusChanged) != id);
    }

    void loadKeyAndPlan_data()
    {
        QTest::addColumn<ChangeTree>("changeTree");
        QTest::addColumn<std::optional<QString>>("loadedDocumentID");
        QTest::addColumn<bool>("hasEntries");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");

        const GitChangeContext files = context({QStringLiteral("a.c")});
        const QString id = LoadedReview::documentID(files);
        // A typed empty optional is needed because the column type is std::optional<QString>;
        // streaming a bare std::nullopt would not match it.
        const std::optional<QString> none;
        QTest::newRow("not a repository")
            << ChangeTree::notRepository(QStringLiteral("Not a Git repository.")) << none << false
            << QStringLiteral("no-git") << int(Plan::Kind::showMessage)
            << QStringLiteral("Not a Git repository.");
        // A document with entries is already loaded in this row, yet the plan is to show the
        // loading state: the state of the change tree is decided before the loaded document is
        // looked at.
        QTest::newRow("loading") << ChangeTree::loading() << std::optional(id) << true
                                 << QStringLiteral("waiting") << int(Plan::Kind::showLoading) << QString();
        // An empty change set still has a document ID as its key, unlike the fixed keys of the two
        // rows above, but it leads to a message and not to a load.
        QTest::newRow("no files") << ChangeTree::loaded(context({})) << std::optional(id) << true
                                  << LoadedReview::documentID(context({})) << int(Plan::Kind::showMessage)
                                  << QStringLiteral("No changed files on this branch.");
        QTest::newRow("new change set")
            << ChangeTree::loaded(files) << none << false << id << int(Plan::Kind::load) << QString();
        QTest::newRow("same change set on screen") << ChangeTree::loaded(files) << std::optional(id) << true
                                                   << id << int(Plan::Kind::keepDocument) << QString();
        // A matching ID is not enough to keep the document. Without entries there is nothing to
        // show, so the plan must load again.
        QTest::newRow("same id but nothing loaded") << ChangeTree::loaded(files) << std::optional(id) << false
                                                    << id << int(Plan::Kind::load) << QString();
        QTest::newRow("another change set")
            << ChangeTree::loaded(context({QStringLiteral("b.c")})) << std::optional(id) << true
            << LoadedReview::documentID(context({QStringLiteral("b.c")})) << int(Plan::Kind::load)
            << QString();
    }

    void loadKeyAndPlan()
    {
        QFETCH(ChangeTree, changeTree);
        QFETCH(std::optional<QString>, loadedDocumentID);
        QFETCH(bool, hasEntries);
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(QString, message);

        QCOMPARE(LoadPlanning::loadKey(changeTree), key);
        // The plan is compared through int because the column for the kind is declared as int. The
        // repository path must match the one in context(), as the expected store below is made
        // from the same "/repo".
        const Plan plan =
            LoadPlanning::plan(QStringLiteral("/repo"), changeTree, loadedDocumentID, hasEntries);
        QCOMPARE(int(plan.kind), kind);
        QCOMPARE(plan.message, message);
        // Every loaded change tree names the view-state file of its branch.
        QCOMPARE(plan.viewStateStore.has_value(), changeTree.kind == ChangeTree::Kind::loaded);
        if (plan.viewStateStore)
            QCOMPARE(*plan.viewStateStore,
                     ChangeSetViewStateStore(QStringLiteral("/repo"), QStringLiteral("feature")));
    }

    void collapsedPathsOfGoneFilesAreForgotten()
    {
        const QList<ChangeSetDocument::Entry> entries{entry(QStringLiteral("a.c"), body(1, 1)),
                                                      entry(QStringLiteral("b.c"), body(1, 1))};
        // gone.c is in the saved state but has no entry, so only a.c remains. Restoring starts
        // from the entries that exist, and an unknown path is dropped without an error.
        QCOMPARE(ReviewSnapshot::restoredCollapsedPaths(
                     entries, stored({QStringLiteral("a.c"), QStringLiteral("gone.c")})),
                 QSet<QString>{QStringLiteral("a.c")});
        QVERIFY(ReviewSnapshot::restoredCollapsedPaths(entries, stored({})).isEmpty());
    }

    void restoreRow_data()
    {
        QTest::addColumn<ChangeSetViewState>("state");
        QTest::addColumn<std::optional<int>>("row");

        // a.c: rows 1–2 header, 3 context, 4–5 deletion, 6–7 addition, 8 blank separator;
        // b.c: header at 9, rows up to 19.
        QTest::newRow("anchor inside the file") << stored({}, QStringLiteral("b.c"), 4) << std::optional(13);
        // Row 1 plus 40 would be row 41, inside b.c's range or beyond it. The result is held to
        // the last row of a.c, its separator at 8, so the view never lands in another file than
        // the saved one.
        QTest::newRow("offset past the end stops at the last row")
            << stored({}, QStringLiteral("a.c"), 40) << std::optional(8);
        QTest::newRow("negative offset goes to the header")
            << stored({}, QStringLiteral("b.c"), -3) << std::optional(9);
        QTest::newRow("no offset goes to the header")
            << stored({}, QStringLiteral("b.c")) << std::optional(9);
        // The offset 2 belonged to the missing file, so it is not applied to the first one: the
        // result is row 1 and not row 3.
        QTest::newRow("gone file falls back to the first")
            << stored({}, QStringLiteral("gone.c"), 2) << std::optional(1);
        QTest::newRow("no anchor: the first file") << stored({}) << std::optional(1);
    }

    void restoreRow()
    {
        QFETCH(ChangeSetViewState, state);
        QFETCH(std::optional<int>, row);
        const SideBySideDocument document = SideBySideDocument::build(
            {entry(QStringLiteral("a.c"), body(1, 2)), entry(QStringLiteral("b.c"), body(3, 3))}, {},
            DiffLayoutMode::unified);
        // These two checks tie the row numbers of the data slot to the real layout. If the layout
        // changes, they fail first and show that the expected rows are outdated, not the restoring
        // itself.
        QCOMPARE(document.sections.at(0).endLine, 8);
        QCOMPARE(document.sections.at(1).headerLine, 9);
        QCOMPARE(ReviewSnapshot::rowToRestore(document, state), row);
        // A document without sections has no row to restore, whatever the state says, so the
        // caller gets an empty optional and not row 1.
        QCOMPARE(ReviewSnapshot::rowToRestore(SideBySideDocument(), state), std::optional<int>());
    }

    void snapshotHoldsEverythingTheLoadFound()
    {
        const GitChangeContext files = context({QStringLiteral("a.c"), QStringLiteral("b.c")});
        const ChangeSetViewStateStore store(QStringLiteral("/repo"), QStringLiteral("feature"));
        const ReviewSnapshot snapshot = ReviewSnapshot::build(
            files, store,
            {entry(QStringLiteral("a.c"), body(1, 2)), entry(QStringLiteral("b.c"), body(3, 3))},
            stored({QStringLiteral("a.c"), QStringLiteral("gone.c")}, QStringLiteral("b.c"), 2),
            DiffLayoutMode::split);
        QCOMPARE(snapshot.review.documentID(), LoadedReview::documentID(files));
        // The ID of the built review and the key computed from the change tree must be equal. The
        // plan recognises a document that is already on screen by this match.
        QCOMPARE(snapshot.review.documentID(), LoadPlanning::loadKey(ChangeTree::loaded(files)));
        QCOMPARE(snapshot.viewStateStore, store);
        QCOMPARE(snapshot.review.reviewed.collapsedPaths, QSet<QString>{QStringLiteral("a.c")});
        QVERIFY(snapshot.review.document);
        QCOMPARE(snapshot.review.document->layout, DiffLayoutMode::split);
        QVERIFY(snapshot.review.document->sections.at(0).isCollapsed);
        // The header row is looked up because it depends on how many rows the collapsed a.c takes
        // in the split layout. The saved offset of 2 is then added to it, just as in the unified
        // layout.
        const int header = snapshot.review.document->sectionForPath(QStringLiteral("b.c"))->headerLine;
        QCOMPARE(snapshot.restoreRow, std::optional(header + 2));
    }

    void changeJumps_data()
    {
        QTest::addColumn<QList<int>>("targets");
        QTest::addColumn<std::optional<ChangeJumpAnchor>>("anchor");
        QTest::addColumn<int>("topLine");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<ChangeJumping::Outcome>("outcome");

        const QList<int> targets{10, 40, 90};
        const std::optional<ChangeJumpAnchor> none;
        // Builds the expected result of a successful jump. The anchor has no parked top line yet,
        // and the message counts from 1: index 1 of 3 gives "Change 2 of 3". The scroll row is
        // normally three less than the target, so target 40 scrolls to 37.
        const auto landed = [](int index, int row, int scroll, int count) {
            return ChangeJumping::Outcome{ChangeJumpAnchor{index, row, std::nullopt}, scroll,
                                          QStringLiteral("Change %1 of %2").arg(index + 1).arg(count)};
        };
        const ChangeJumping::Outcome below{std::nullopt, std::nullopt, QStringLiteral("No changes below.")};
        const ChangeJumping::Outcome above{std::nullopt, std::nullopt, QStringLiteral("No changes above.")};

        QTest::newRow("first forward jump from the top")
            << targets << none << 1 << true << landed(0, 10, 7, 3);
        // With an anchor, the search goes on from its index and not from the scroll position, so
        // index 0 leads to index 1.
        QTest::newRow("next jump follows the anchor")
            << targets << std::optional(ChangeJumpAnchor{0, 10, 7}) << 7 << true << landed(1, 40, 37, 3);
        QTest::newRow("scrolled to 85: nothing below") << targets << none << 85 << true << below;
        QTest::newRow("scrolled to 85: back to 90, five rows below the top")
            << targets << none << 85 << false << landed(2, 90, 87, 3);
        QTest::newRow("backward from the first target")
            << targets << std::optional(ChangeJumpAnchor{0, 10, 7}) << 7 << false << above;
        QTest::newRow("forward from the last target")
            << targets << std::optional(ChangeJumpAnchor{2, 90, 87}) << 87 << true << below;
        QTest::newRow("target at the reference row is skipped forward")
            << targets << none << 34 << true << landed(2, 90, 87, 3);
        QTest::newRow("target at the reference row is skipped backward")
            << targets << none << 34 << false << landed(0, 10, 7, 3);
        // The anchor says that index 0 is row 10, but the list now has 12 there. The anchor no
        // longer fits its target and is ignored, and the search starts from the top line as if
        // there were none.
        QTest::newRow("stale anchor starts from the view")
            << QList<int>{12, 40, 90} << std::optional(ChangeJumpAnchor{0, 10, 7}) << 1 << true
            << landed(0, 12, 9, 3);
        QTest::newRow("anchor index out of range")
            << targets << std::optional(ChangeJumpAnchor{5, 10, 7}) << 1 << true << landed(0, 10, 7, 3);
        // Three rows above target 2 would be row -1, so the scroll row is raised to 1, the first
        // row of a document.
        QTest::newRow("scroll never above row 1")
            << QList<int>{2} << none << -10 << true << landed(0, 2, 1, 1);
        QTest::newRow("no targets") << QList<int>{} << none << 1 << true
                                    << ChangeJumping::Outcome{std::nullopt, std::nullopt,
                                                              QStringLiteral("No changes to jump to.")};
    }

    void changeJumps()
    {
        QFETCH(QList<int>, targets);
        QFETCH(std::optional<ChangeJumpAnchor>, anchor);
        QFETCH(int, topLine);
        QFETCH(bool, forward);
        QFETCH(ChangeJumping::Outcome, outcome);
        const ChangeJumping::Outcome actual = ChangeJumping::jump(targets, anchor, topLine, forward);
        // The three parts are compared one by one so that a failure names the part that differs.
        QCOMPARE(actual.status, outcome.status);
        QCOMPARE(actual.scrollRow, outcome.scrollRow);
        QCOMPARE(actual.anchor, outcome.anchor);
    }

    // An anchor goes through three stages. Fresh from a jump it has no top line; the first top
    // line reported, here 37, is stored in it; any other top line after that removes it. Reporting
    // 37 again changes nothing, so repeated notifications do not end a run of jumps.
    void anchorParksOnceThenLetsGo()
    {
        const ChangeJumpAnchor fresh{1, 40, std::nullopt};
        const auto parked = ChangeJumping::anchorAfterTopLineChange(fresh, 37);
        QCOMPARE(parked, std::optional(ChangeJumpAnchor{1, 40, 37}));
        QCOMPARE(ChangeJumping::anchorAfterTopLineChange(parked, 37), parked);
        QCOMPARE(ChangeJumping::anchorAfterTopLineChange(parked, 38), std::optional<ChangeJumpAnchor>());
        QCOMPARE(ChangeJumping::anchorAfterTopLineChange(std::nullopt, 5), std::optional<ChangeJumpAnchor>());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the generated moc code has to be included
// here, after the class, for the test to link.
QTEST_MAIN(TestReviewLoading)
#include "tst_reviewloading.moc"
