// The review read at start is handed to the first load that asks for the same thing, once; any
// other request drops it and reads afresh.
#include "git/gitchangeset.h"
#include "scratchrepository.h"
#include "shell/startupprefetch.h"

#include <QStandardPaths>
#include <QTest>

// StartupPrefetch is reached through static functions and keeps its result between calls, so the
// tests depend on cleanup() to start without a leftover. Within a test the order is start, take
// the change set, then take the snapshot.
class StartupPrefetchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Has to come before the first git command, so that the commits below do not depend on the
        // configuration of whoever runs the test.
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(m_repository.isValid());
        QVERIFY(m_repository.writeFile(QStringLiteral("a.txt"), "one\n"));
        m_repository.commitAll(QStringLiteral("base"));
        // The second commit goes on its own branch, so the branch scope has exactly one changed
        // file, a.txt, whose new text is "one\ntwo\n".
        m_repository.switchBranch(QStringLiteral("feature"));
        QVERIFY(m_repository.writeFile(QStringLiteral("a.txt"), "one\ntwo\n"));
        m_repository.commitAll(QStringLiteral("change"));
    }

    void cleanup() { StartupPrefetch::reset(); }

    void nothingStartedGivesNothing()
    {
        QVERIFY(!StartupPrefetch::takeChangeSet(m_repository.path(), GitDiffScope::branch()));
    }

    void handsOverOnce_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("branchScope");
        QTest::addColumn<bool>("sameLayout");
        QTest::addColumn<bool>("changeSetTaken");
        QTest::addColumn<bool>("snapshotTaken");
        QTest::newRow("the same review") << true << true << true << true << true;
        // The change set does not depend on the layout and is still handed over; only the
        // snapshot, prepared for the unified layout, is refused.
        QTest::newRow("another layout") << true << true << false << true << false;
        QTest::newRow("another scope") << true << false << true << false << false;
        QTest::newRow("another folder") << false << true << true << false << false;
    }

    void handsOverOnce()
    {
        QFETCH(bool, sameFolder);
        QFETCH(bool, branchScope);
        QFETCH(bool, sameLayout);
        QFETCH(bool, changeSetTaken);
        QFETCH(bool, snapshotTaken);
        const QString folder = m_repository.path();
        StartupPrefetch::start(folder, DiffLayoutMode::unified);
        const GitDiffScope scope =
            branchScope ? GitDiffScope::branch() : GitDiffScope::commit(m_repository.revParse());
        // The suffix "/." names the same directory with a different string, and that already
        // counts as another folder.
        const std::optional<GitChangeLoadResult> changeSet =
            StartupPrefetch::takeChangeSet(sameFolder ? folder : folder + QStringLiteral("/."), scope);
        QCOMPARE(bool(changeSet), changeSetTaken);
        // Once only: a second load of the same change set reads the repository again.
        QVERIFY(!StartupPrefetch::takeChangeSet(folder, GitDiffScope::branch()));
        // After a refusal the context is loaded afresh for the original folder and branch, so
        // takeSnapshot() gets matching arguments and still has to return nothing, because the
        // refused request dropped the prefetch.
        const GitChangeContext context = changeSet
                                             ? *changeSet->repository
                                             : *GitChangeSet::load(folder, GitDiffScope::branch()).repository;
        QCOMPARE(context.files.size(), 1);

        int early = 0;
        const std::optional<ReviewSnapshot> snapshot = StartupPrefetch::takeSnapshot(
            folder, context, sameLayout ? DiffLayoutMode::unified : DiffLayoutMode::split,
            [&](const ReviewSnapshot &withoutTexts) {
                // Zero calls are accepted too, as the check below only sets an upper limit. A
                // failing QVERIFY in here leaves just the lambda; the test function runs on, but
                // is recorded as failed.
                ++early;
                QVERIFY(withoutTexts.textsPending);
            });
        QCOMPARE(bool(snapshot), snapshotTaken);
        QVERIFY(early <= 1);
        if (snapshot) {
            QCOMPARE(snapshot->review.entries.size(), 1);
            QCOMPARE(snapshot->review.entries.first().newText, QStringLiteral("one\ntwo\n"));
        }
        // Nothing is left at this point in any row, whether the snapshot was handed over or
        // refused.
        QVERIFY(!StartupPrefetch::takeSnapshot(folder, context, DiffLayoutMode::unified, {}));
    }

    void aSnapshotOfAnotherChangeSetIsNotHandedOver()
    {
        const QString folder = m_repository.path();
        StartupPrefetch::start(folder, DiffLayoutMode::unified);
        std::optional<GitChangeLoadResult> changeSet =
            StartupPrefetch::takeChangeSet(folder, GitDiffScope::branch());
        QVERIFY(changeSet && changeSet->repository);
        GitChangeContext other = *changeSet->repository;
        // Same folder and layout, but a different list of files: the context alone has to make the
        // snapshot unusable.
        other.files.clear();
        QVERIFY(!StartupPrefetch::takeSnapshot(folder, other, DiffLayoutMode::unified, {}));
        // The mismatch above used up the prefetch, so even the right context comes too late.
        QVERIFY(!StartupPrefetch::takeSnapshot(folder, *changeSet->repository, DiffLayoutMode::unified, {}));
    }

private:
    // Filled once in initTestCase() and only read by the tests, so their order does not matter.
    ScratchRepository m_repository;
};

QTEST_GUILESS_MAIN(StartupPrefetchTest)
#include "tst_startupprefetch.moc"
