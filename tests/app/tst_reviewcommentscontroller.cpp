/*
 * Tests a review comments controller together with the file store it saves to and the queue that
 * saves on another thread. A test usually commits drafts through the commit() helper, then checks
 * the published properties, the signal counts and, after a flush, what a fresh store object loads
 * from disk. Saves are asynchronous, so tests flush before reading a file and poll with the QTRY
 * macros for results that come back to the controller. The queue and its before-save hook are
 * shared by the whole process, so cleanup() resets them between tests. The executable also serves
 * as its own child process for the test that quits right after a commit.
 */
#include "comments/commentsavequeue.h"
#include "comments/reviewcommentformatter.h"
#include "comments/reviewcommentscontroller.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdlib>

namespace {

// Passed as the first argument when the test program starts itself. main() has to look for it
// before Qt Test parses the arguments, since Qt Test rejects options it does not know.
const char *const commitAndQuitSwitch = "--commit-and-quit";

CommentDraft draftOn(const QString &path, qint64 start, qint64 end = -1,
                     ReviewComment::Origin origin = ReviewComment::Origin::diff)
{
    // A negative end stands for a single line: start 3 alone gives 3 to 3, while 3 and 20 give 3
    // to 20. The code text depends only on the path, so two calls with equal arguments give equal
    // drafts, and tests compare against a freshly built one.
    return CommentDraft{path, origin, start, end < 0 ? start : end, QStringLiteral("code of %1").arg(path)};
}

// The comment as the store keeps it: numbered for the agent in the order comments were made.
ReviewComment numbered(ReviewComment comment, qint64 number)
{
    // The parameter is a copy, so the caller's comment keeps the number it had.
    comment.number = number;
    return comment;
}

// Goes through the whole sequence of begin, type and commit, so it replaces any open draft and
// leaves the new comment selected. The text must hold more than white space, or the commit is
// refused and qFatal ends the process. QVERIFY would not do here: on failure it returns without a
// value, which this function cannot.
ReviewComment commit(ReviewCommentsController &controller, const CommentDraft &draft, const QString &text)
{
    controller.beginDraft(draft);
    controller.setDraftText(text);
    const std::optional<ReviewComment> comment = controller.commitDraft();
    if (!comment)
        qFatal("commit of \"%s\" failed", qPrintable(text));
    return *comment;
}

// Records every published-property notification of a controller.
struct Spies {
    // Counting starts at construction, so tests create this after their setup steps to see only
    // the signals of the step under test.
    explicit Spies(ReviewCommentsController &controller)
        : comments(&controller, &ReviewCommentsController::commentsChanged)
        , draft(&controller, &ReviewCommentsController::draftChanged)
        , draftText(&controller, &ReviewCommentsController::draftTextChanged)
        , selection(&controller, &ReviewCommentsController::selectedCommentIDChanged)
        , justCopied(&controller, &ReviewCommentsController::justCopiedChanged)
    {
    }
    QSignalSpy comments, draft, draftText, selection, justCopied;
};

// The child of quitRightAfterACommitLosesNothing: commits with saves held back, quits the event
// loop, and ends the process without any destructor, so only the quit itself can save.
int commitAndQuit(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The parent test builds its store from the same path and branch and the folder it passes as
    // the second argument; all three must match for it to find the file.
    const ReviewCommentStore store(QStringLiteral("/tmp/repository"), QStringLiteral("main"),
                                   QString::fromLocal8Bit(argv[2]));
    // The delay keeps the saves unfinished when quit() is called; without it they could reach the
    // disk early and the test would prove nothing.
    CommentSaveQueue::setBeforeSaveHookForTesting([](const ReviewCommentStore &) { QThread::msleep(300); });
    auto *controller = new ReviewCommentsController; // never destroyed: the destructor must not be what saves
    controller->configurePersistence(store);
    // A zero timer fires once the event loop runs. Calling quit() before exec() would have no
    // effect, and the child would never end.
    QTimer::singleShot(0, &app, [&] {
        commit(*controller, draftOn(QStringLiteral("a.cpp"), 3, 4), QStringLiteral("first"));
        commit(*controller, draftOn(QStringLiteral("b.cpp"), 1), QStringLiteral("second"));
        QCoreApplication::quit();
    });
    app.exec();
    // _Exit does not flush the C streams, so buffered output would be lost without this.
    std::fflush(stdout);
    std::_Exit(0);
}

} // namespace

class TestReviewCommentsController : public QObject {
    Q_OBJECT

private:
    // Replaced before every test; assigning a new folder destroys the old object, which removes
    // the previous folder from disk.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Each call builds a new store object, and equal branches give stores that the controller
    // treats as the same one. Loading through a fresh object shows what is on disk, not what the
    // controller holds. The "store" folder is not created here, so a test can check that it never
    // appears.
    ReviewCommentStore storeFor(const QString &branch) const
    {
        return ReviewCommentStore(m_dir->path(), branch, m_dir->filePath(QStringLiteral("store")));
    }

private slots:
    // Qt Test calls this before each test function and each data row, so every one starts with an
    // empty folder.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Runs after each test, also after a failed one. The hook goes first because it may capture
    // the finished test's locals and could hold up the flush. Unsaved lists are forgotten last,
    // since the flush itself can still produce a failed save that would leak into the next test.
    void cleanup()
    {
        CommentSaveQueue::setBeforeSaveHookForTesting({});
        ReviewCommentsController::flushPendingSaves();
        CommentSaveQueue::forgetUnsavedForTesting();
    }

    void initialState()
    {
        ReviewCommentsController controller;
        QVERIFY(controller.comments().isEmpty());
        QVERIFY(!controller.draft());
        QVERIFY(controller.draftText().isEmpty());
        QVERIFY(!controller.selectedCommentID());
        QVERIFY(!controller.justCopied());
        QVERIFY(!controller.store());
    }

    void commitTrimsSelectsAndClosesTheDraft()
    {
        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        const CommentDraft draft = draftOn(QStringLiteral("src/a.cpp"), 3, 5);
        controller.beginDraft(draft);
        // Only the ends are trimmed: the two leading spaces and the trailing space and line break
        // go, while the line break between the sentences stays.
        controller.setDraftText(QStringLiteral("  Rename this.\nAnd that. \n"));
        Spies spies(controller);
        const std::optional<ReviewComment> comment = controller.commitDraft();
        QVERIFY(comment);
        QCOMPARE(comment->body, QStringLiteral("Rename this.\nAnd that."));
        QCOMPARE(comment->filePath, draft.filePath);
        QCOMPARE(comment->origin, draft.origin);
        QCOMPARE(comment->startLine, 3);
        QCOMPARE(comment->endLine, 5);
        QCOMPARE(comment->codeText, draft.codeText);
        QVERIFY(!comment->id.isNull());
        QCOMPARE(controller.comments(), QList<ReviewComment>{*comment});
        QCOMPARE(controller.selectedCommentID(), comment->id);
        QVERIFY(!controller.draft());
        QVERIFY(controller.draftText().isEmpty());
        QCOMPARE(spies.comments.count(), 1);
        QCOMPARE(spies.draft.count(), 1);
        QCOMPARE(spies.draftText.count(), 1);
        QCOMPARE(spies.selection.count(), 1);

        // The save runs on another thread, so the file can be read only after this has waited for
        // it.
        ReviewCommentsController::flushPendingSaves();
        // The store numbers the comment, and the controller takes the number in.
        QCOMPARE(storeFor("main").load(), QList<ReviewComment>{numbered(*comment, 1)});
        // The number travels back through the event loop, which QTRY_COMPARE keeps running until
        // the lists match or time runs out.
        QTRY_COMPARE(controller.comments(), QList<ReviewComment>{numbered(*comment, 1)});
    }

    void rejectedCommitChangesNothing_data()
    {
        QTest::addColumn<bool>("withDraft");
        QTest::addColumn<QString>("text");
        QTest::newRow("no draft") << false << QStringLiteral("text without a draft");
        QTest::newRow("empty text") << true << QString();
        // Mixes spaces, a tab and both kinds of line break, which trim to nothing and so count as
        // empty.
        QTest::newRow("only spaces and line breaks") << true << QStringLiteral("  \n\t \r\n ");
    }

    void rejectedCommitChangesNothing()
    {
        QFETCH(bool, withDraft);
        QFETCH(QString, text);
        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        if (withDraft)
            controller.beginDraft(draftOn(QStringLiteral("a"), 1));
        controller.setDraftText(text);
        // Empty in the row without a draft, where the typed text must still survive the refused
        // commit.
        const std::optional<CommentDraft> draftBefore = controller.draft();
        Spies spies(controller);
        QVERIFY(!controller.commitDraft());
        QCOMPARE(controller.draft(), draftBefore);
        QCOMPARE(controller.draftText(), text);
        QVERIFY(controller.comments().isEmpty());
        for (QSignalSpy *spy : {&spies.comments, &spies.draft, &spies.draftText, &spies.selection})
            QCOMPARE(spy->count(), 0);
        // Flushing first makes the next check meaningful: a save queued by mistake would have
        // created the file by now.
        ReviewCommentsController::flushPendingSaves();
        QVERIFY(!QFileInfo::exists(storeFor("main").fileUrl()));
    }

    void commitsKeepTheSortOrder()
    {
        ReviewCommentsController controller;
        const QString later = commit(controller, draftOn("b/z.cpp", 1), "later path").body;
        commit(controller, draftOn("a/y.cpp", 10), "line 10");
        commit(controller, draftOn("a/y.cpp", 3, 20), "line 3");
        commit(controller, draftOn("a/y.cpp", 3, 3, ReviewComment::Origin::source), "line 3 again");
        commit(controller, draftOn("B/upper.cpp", 99), "upper case sorts first");
        commit(controller, draftOn("a/y.cpp", 5, 5, ReviewComment::Origin::source), "source interleaves");
        QStringList bodies;
        for (const ReviewComment &comment : controller.comments())
            bodies.append(comment.body);
        QCOMPARE(bodies, QStringList({"upper case sorts first", "line 3", "line 3 again",
                                      "source interleaves", "line 10", later}));
    }

    void pathsSortByCodePointsAfterNormalisation()
    {
        ReviewCommentsController controller;
        // U+FF21 (full-width A) is after U+1F600 by code point but before it in UTF-16 units.
        commit(controller, draftOn(QStringLiteral("\U0001F600.txt"), 1), "emoji");
        // In UTF-16 the emoji starts with the surrogate 0xD83D, which is less than 0xFF21, so a
        // plain comparison of units would put it first. By code point 0xFF21 is less than 0x1F600,
        // hence full-width before emoji in the expected list.
        commit(controller, draftOn(QStringLiteral("\uFF21.txt"), 1), "full-width");
        // Decomposed "é" equals the composed one, so creation order decides between them.
        commit(controller, draftOn(QStringLiteral("e\u0301.txt"), 1), "decomposed");
        commit(controller, draftOn(QStringLiteral("\u00E9.txt"), 1), "composed");
        QStringList bodies;
        for (const ReviewComment &comment : controller.comments())
            bodies.append(comment.body);
        QCOMPARE(bodies, QStringList({"decomposed", "composed", "full-width", "emoji"}));
    }

    void beginDraftReplacesDraftAndClearsSelection()
    {
        ReviewCommentsController controller;
        const ReviewComment comment = commit(controller, draftOn("a", 1), "x");
        QCOMPARE(controller.selectedCommentID(), comment.id);
        controller.beginDraft(draftOn("b", 2));
        controller.setDraftText("typing");
        // Created after the draft on "b" had already cleared the selection, so the counts cover
        // only the replacement of one draft by another.
        Spies spies(controller);
        controller.beginDraft(draftOn("c", 3));
        QCOMPARE(controller.draft(), draftOn("c", 3));
        QVERIFY(controller.draftText().isEmpty());
        QVERIFY(!controller.selectedCommentID());
        QCOMPARE(controller.comments().size(), 1);
        QCOMPARE(spies.comments.count(), 0);
        QCOMPARE(spies.draft.count(), 1);
        QCOMPARE(spies.draftText.count(), 1);
    }

    void cancelKeepsListAndSelection()
    {
        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        const ReviewComment comment = commit(controller, draftOn("a", 1), "x");
        controller.beginDraft(draftOn("b", 2));
        // beginDraft() cleared the selection, so it is set again to show that cancelling leaves it
        // alone.
        controller.setSelectedCommentID(comment.id);
        controller.setDraftText("half");
        controller.cancelDraft();
        QVERIFY(!controller.draft());
        QVERIFY(controller.draftText().isEmpty());
        QCOMPARE(controller.selectedCommentID(), comment.id);
        QCOMPARE(controller.comments().size(), 1);
    }

    void deleteAndClear()
    {
        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        const ReviewComment first = commit(controller, draftOn("a", 1), "first");
        const ReviewComment second = commit(controller, draftOn("b", 1), "second");
        const ReviewComment third = commit(controller, draftOn("c", 1), "third");

        controller.setSelectedCommentID(third.id);
        controller.deleteComment(first.id); // another comment: the selection stays
        QCOMPARE(controller.comments(), (QList<ReviewComment>{second, third}));
        QCOMPARE(controller.selectedCommentID(), third.id);

        controller.deleteComment(third.id); // the selected one
        QVERIFY(!controller.selectedCommentID());
        ReviewCommentsController::flushPendingSaves();
        // Its number depends on which of the quick saves reached the disk; it has one.
        const QList<ReviewComment> saved = storeFor("main").load();
        QCOMPARE(saved.size(), 1);
        QVERIFY(saved.first().number > 0);
        QCOMPARE(saved, QList<ReviewComment>{numbered(second, saved.first().number)});
        QTRY_COMPARE(controller.comments(), saved);

        // An unknown id changes nothing but still saves: the file is rewritten from memory.
        QFile::remove(storeFor("main").fileUrl());
        Spies spies(controller);
        controller.deleteComment(QUuid::createUuid());
        QCOMPARE(spies.comments.count(), 0);
        ReviewCommentsController::flushPendingSaves();
        // The file was removed above, so finding the list there again, numbers included, proves
        // that a save took place.
        QCOMPARE(storeFor("main").load(), saved);

        controller.beginDraft(draftOn("d", 4));
        controller.setDraftText("still typing");
        controller.setSelectedCommentID(second.id);
        controller.clearAll();
        QVERIFY(controller.comments().isEmpty());
        QVERIFY(!controller.selectedCommentID());
        QCOMPARE(controller.draft(), draftOn("d", 4));
        QCOMPARE(controller.draftText(), QStringLiteral("still typing"));
        ReviewCommentsController::flushPendingSaves();
        // Both checks are needed: clearing writes an empty list and does not remove the file.
        QVERIFY(QFileInfo::exists(storeFor("main").fileUrl()));
        QVERIFY(storeFor("main").load().isEmpty());
    }

    void configureSameStoreKeepsEverything()
    {
        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        const ReviewComment comment = commit(controller, draftOn("a", 1), "x");
        controller.beginDraft(draftOn("b", 2));
        controller.setDraftText("typing");
        controller.setSelectedCommentID(comment.id);
        Spies spies(controller);
        // An equal store must not cause a reload, which would drop the draft and the selection and
        // emit signals.
        controller.configurePersistence(storeFor("main"));
        QCOMPARE(controller.comments(), QList<ReviewComment>{comment});
        QCOMPARE(controller.draft(), draftOn("b", 2));
        QCOMPARE(controller.draftText(), QStringLiteral("typing"));
        QCOMPARE(controller.selectedCommentID(), comment.id);
        for (QSignalSpy *spy : {&spies.comments, &spies.draft, &spies.draftText, &spies.selection})
            QCOMPARE(spy->count(), 0);
    }

    void configureOtherStoreSwitchesWithoutSaving()
    {
        // The other branch's file, written out of order, must load exactly as stored.
        const ReviewCommentStore feature = storeFor("feature");
        // Deliberately "z" before "a", the reverse of the sort order, so a controller that sorted
        // on loading would fail the comparison.
        const QList<ReviewComment> stored{
            ReviewComment{QUuid::createUuid(), "z", ReviewComment::Origin::diff, 9, 9, "c", "later path",
                          Timestamp(2)},
            ReviewComment{QUuid::createUuid(), "a", ReviewComment::Origin::source, 1, 1, "c", "earlier",
                          Timestamp(1)},
        };
        QVERIFY(feature.save(stored).ok);

        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        const ReviewComment comment = commit(controller, draftOn("a", 1), "on main");
        controller.beginDraft(draftOn("b", 2));
        controller.setDraftText("typing");
        controller.setSelectedCommentID(comment.id);
        ReviewCommentsController::flushPendingSaves();
        // Keeps the raw bytes, so even a rewrite that loads as an equal list but differs in the
        // file would be noticed. If the file cannot be opened this is empty.
        const QByteArray mainFile = [&] {
            QFile file(storeFor("main").fileUrl());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        Spies spies(controller);
        controller.configurePersistence(feature);
        QCOMPARE(controller.comments(), stored);
        QVERIFY(!controller.draft());
        QVERIFY(controller.draftText().isEmpty());
        QVERIFY(!controller.selectedCommentID());
        QCOMPARE(controller.store(), feature);
        QCOMPARE(spies.comments.count(), 1);
        QCOMPARE(spies.draft.count(), 1);
        QCOMPARE(spies.selection.count(), 1);

        // Gives a save wrongly queued by the switch time to land before both files are checked.
        ReviewCommentsController::flushPendingSaves();
        QCOMPARE(feature.load(), stored);
        QFile file(storeFor("main").fileUrl());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), mainFile);

        controller.configurePersistence(storeFor("main"));
        // The comment comes back from the file, so it now carries the number 1 given by the store.
        QCOMPARE(controller.comments(), QList<ReviewComment>{numbered(comment, 1)});
    }

    void switchingBackWhileASaveIsQueuedLoadsTheNewList()
    {
        QSemaphore release;
        // Blocks each save until the test hands out permits, which keeps the commit below off the
        // disk for as long as needed.
        CommentSaveQueue::setBeforeSaveHookForTesting([&](const ReviewCommentStore &) { release.acquire(); });
        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        const ReviewComment comment = commit(controller, draftOn("a", 1), "not yet on disk");
        controller.configurePersistence(storeFor("feature"));
        QVERIFY(CommentSaveQueue::isPending(storeFor("main")));
        // Has to come before the switch back: that call waits on this thread for the held save, so
        // a release placed after it would never be reached. The surplus permits cover further
        // saves.
        release.release(100); // the switch back waits for the held save
        controller.configurePersistence(storeFor("main"));
        // No polling is needed, because the switch itself waits for the save and then loads the
        // numbered list.
        QCOMPARE(controller.comments(), QList<ReviewComment>{numbered(comment, 1)});
    }

    // Goes through commit, delete and clear, each of which would save if a store were set, and
    // then checks that not even the folder was created.
    void withoutAStoreNothingIsWritten()
    {
        ReviewCommentsController controller;
        const ReviewComment comment = commit(controller, draftOn("a", 1), "x");
        controller.deleteComment(comment.id);
        commit(controller, draftOn("b", 1), "y");
        controller.clearAll();
        ReviewCommentsController::flushPendingSaves();
        QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("store"))));
    }

    void burstOfSavesEndsWithTheLatestSnapshot()
    {
        // The first save is held on the save thread while edits pile up behind it.
        QSemaphore entered;
        QSemaphore release;
        // Incremented on the save thread and read here, hence atomic.
        std::atomic<int> saves = 0;
        CommentSaveQueue::setBeforeSaveHookForTesting([&](const ReviewCommentStore &) {
            ++saves;
            entered.release();
            release.acquire();
        });
        ReviewCommentsController controller;
        controller.configurePersistence(storeFor("main"));
        const ReviewComment doomed = commit(controller, draftOn("a", 1), "0");
        // Waits until the first save is inside the hook, so that all later edits happen behind it.
        // The ten second limit turns a save that never starts into a failure instead of a hang.
        QVERIFY(entered.tryAcquire(1, 10'000));
        // The paths cycle through f0 to f6, so comments share files: 1, 8, 15, 22 and 29 all land
        // in f1 on different lines. The final order therefore mixes old and new entries.
        for (int i = 1; i <= 30; ++i)
            commit(controller, draftOn(QStringLiteral("f%1").arg(i % 7), i), QString::number(i));
        controller.deleteComment(doomed.id);
        // More permits than there can be saves: 31 commits and one deletion ask for 32 at most.
        release.release(1000);
        ReviewCommentsController::flushPendingSaves();
        QTRY_COMPARE(storeFor("main").load(), controller.comments());
        QCOMPARE(controller.comments().size(), 30);
        // One save was held with the first comment alone, so at least one more must have written
        // the final list. How many snapshots in between are skipped depends on timing and is not
        // checked.
        QVERIFY(saves >= 2);
    }

    void failedSaveKeepsCommentsInMemory()
    {
        // An ordinary file where the path needs a folder makes everything below it impossible to
        // create.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const ReviewCommentStore unwritable(m_dir->path(), "main",
                                            blocker.fileName() + QStringLiteral("/store"));
        ReviewCommentsController controller;
        controller.configurePersistence(unwritable);
        const ReviewComment comment = commit(controller, draftOn("a", 1), "kept");
        ReviewCommentsController::flushPendingSaves();
        // The comment is still as commit() returned it, since only a successful save gives it a
        // number.
        QCOMPARE(controller.comments(), QList<ReviewComment>{comment});
        QCOMPARE(controller.selectedCommentID(), comment.id);
    }

    // A store the comments cannot be written to: a file stands where its folder should be (the
    // tests run as root, whom a read-only folder would not stop).
    ReviewCommentStore unwritableStore(const QString &branch) const
    {
        // Takes an argument and returns a value, so Qt Test does not run it as a test even though
        // it stands among the slots.
        const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
        // The file is created only if missing, so a second call gives an equal store. Tests that
        // delete the blocker to make saving possible must keep using the store they already have,
        // because calling this again would put the blocker back.
        if (!QFileInfo::exists(blocker)) {
            QFile file(blocker);
            if (!file.open(QIODevice::WriteOnly))
                qFatal("no blocker");
        }
        return ReviewCommentStore(m_dir->path(), branch, blocker + QStringLiteral("/store"));
    }

    // A failed save is said until a save succeeds, and every change tries again with the whole list.
    void failedSaveIsReportedUntilASaveSucceeds()
    {
        const ReviewCommentStore store = unwritableStore("main");
        ReviewCommentsController controller;
        controller.configurePersistence(store);
        QCOMPARE(controller.saveFailure(), QString());
        QSignalSpy failures(&controller, &ReviewCommentsController::saveFailureChanged);
        const ReviewComment first = commit(controller, draftOn("a", 1), "first");
        const QString reason =
            m_dir->filePath(QStringLiteral("blocker")) + QStringLiteral(" is not a folder");
        QTRY_COMPARE(controller.saveFailure(), reason);
        QCOMPARE(failures.count(), 1);

        commit(controller, draftOn("b", 1), "second, still failing");
        ReviewCommentsController::flushPendingSaves();
        // Lets pending events run, so the second failure has reached the controller before the
        // checks. The reason is the same, so no further signal is expected.
        QTest::qWait(0);
        QCOMPARE(controller.saveFailure(), reason);
        QCOMPARE(failures.count(), 1);
        // The queue remembers the latest whole list, here both comments, not just the change that
        // failed.
        QCOMPARE(CommentSaveQueue::unsaved(store)->snapshot, controller.comments());

        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("blocker"))));
        // Removing the blocker does not trigger a save by itself; this change does, and it writes
        // the complete remaining list.
        controller.deleteComment(first.id);
        QTRY_COMPARE(controller.saveFailure(), QString());
        QCOMPARE(store.load(), controller.comments());
        QVERIFY(!CommentSaveQueue::unsaved(store));
    }

    // Trying unsaved lists again (as quitting does) never puts an older list over a newer one that
    // is still on its way.
    void retryingNeverReplacesANewerList()
    {
        const ReviewCommentStore store = unwritableStore("main");
        ReviewCommentsController controller;
        controller.configurePersistence(store);
        commit(controller, draftOn("a", 1), "failed");
        // Once the failure is reported, the queue holds an unsaved list with one comment, the old
        // list that the retry below must not write over newer ones.
        QTRY_VERIFY(!controller.saveFailure().isEmpty());
        QVERIFY(QFile::remove(m_dir->filePath(QStringLiteral("blocker"))));

        QSemaphore entered;
        QSemaphore proceed;
        CommentSaveQueue::setBeforeSaveHookForTesting([&](const ReviewCommentStore &) {
            entered.release();
            proceed.acquire();
        });
        commit(controller, draftOn("b", 1), "in flight");
        // Returns when the two-comment save is inside the hook; the three-comment list then has to
        // wait behind it. This is the moment at which the retry could do harm.
        entered.acquire();
        commit(controller, draftOn("c", 1), "waiting");
        CommentSaveQueue::retryUnsaved();
        // With the hook gone, later saves run freely, and the permits below let the held one go
        // on.
        CommentSaveQueue::setBeforeSaveHookForTesting({});
        proceed.release(10);
        ReviewCommentsController::flushPendingSaves();

        QCOMPARE(controller.comments().size(), 3);
        QTRY_COMPARE(store.load(), controller.comments());
        QTRY_COMPARE(controller.saveFailure(), QString());
    }

    // Comments that could not be saved are newer than their file: leaving the branch and coming
    // back brings them back, still said to be unsaved.
    void unsavedCommentsComeBackWithTheirBranch()
    {
        ReviewCommentsController controller;
        controller.configurePersistence(unwritableStore("feature"));
        const ReviewComment comment = commit(controller, draftOn("a", 1), "unsaved");
        QTRY_VERIFY(!controller.saveFailure().isEmpty());
        const QString reason = controller.saveFailure();

        controller.configurePersistence(storeFor("main"));
        QVERIFY(controller.comments().isEmpty());
        // The failure belongs to the branch shown, so it disappears on one without unsaved
        // comments.
        QCOMPARE(controller.saveFailure(), QString());

        controller.configurePersistence(unwritableStore("feature"));
        // Nothing reached the disk for this branch, so the list can only come from what the queue
        // kept.
        QCOMPARE(controller.comments(), QList<ReviewComment>{comment});
        QCOMPARE(controller.saveFailure(), reason);
        QCOMPARE(CommentSaveQueue::allUnsaved().size(), 1);
    }

    void theDraftBeingWrittenIsFound()
    {
        QVERIFY(!ReviewCommentsController::draftBeingWritten());
        // Stays alive without a draft throughout, so the search has to pass over it and find the
        // other controller.
        ReviewCommentsController idle;
        auto writing = std::make_unique<ReviewCommentsController>();
        writing->beginDraft(draftOn("a.cpp", 2, 4));
        QVERIFY(!ReviewCommentsController::draftBeingWritten()); // nothing typed yet
        writing->setDraftText(QStringLiteral(" \n\t"));
        QVERIFY(!ReviewCommentsController::draftBeingWritten()); // nothing but white space
        writing->setDraftText(QStringLiteral("Rename"));
        QCOMPARE(ReviewCommentsController::draftBeingWritten(), draftOn("a.cpp", 2, 4));
        // A destroyed controller must drop out of the search, or it would read freed memory.
        writing.reset();
        QVERIFY(!ReviewCommentsController::draftBeingWritten());
    }

    void destroyingTheControllerFinishesItsSave()
    {
        // Slow enough that saving is still under way when the controller goes out of scope below.
        CommentSaveQueue::setBeforeSaveHookForTesting(
            [](const ReviewCommentStore &) { QThread::msleep(200); });
        QList<ReviewComment> comments;
        {
            ReviewCommentsController controller;
            controller.configurePersistence(storeFor("main"));
            commit(controller, draftOn("a", 1), "x");
            commit(controller, draftOn("b", 1), "y");
            comments = controller.comments();
        }
        CommentSaveQueue::setBeforeSaveHookForTesting({});
        // There is no flush before this on purpose: the list is complete only if the destructor
        // waited for the save. The numbers 1 and 2 follow the order of the commits.
        QCOMPARE(storeFor("main").load(),
                 (QList<ReviewComment>{numbered(comments.at(0), 1), numbered(comments.at(1), 2)}));
    }

    void quitRightAfterACommitLosesNothing()
    {
        const QString root = m_dir->filePath(QStringLiteral("quit-store"));
        QProcess child;
        // Passes the child's output through to this process, so its messages show up in the test
        // log.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(commitAndQuitSwitch), root});
        // A child that never quits fails the test after a minute instead of blocking the run.
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QList<ReviewComment> saved =
            ReviewCommentStore(QStringLiteral("/tmp/repository"), QStringLiteral("main"), root).load();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(0).body, QStringLiteral("first"));
        QCOMPARE(saved.at(1).body, QStringLiteral("second"));
    }

    void copyPutsThePromptOnTheClipboard()
    {
        ReviewCommentsController controller;
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Spies spies(controller);
        controller.copyAllToPasteboard(); // no comments: nothing happens
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(!controller.justCopied());
        QCOMPARE(spies.justCopied.count(), 0);

        commit(controller, draftOn("b", 2), "two");
        commit(controller, draftOn("a", 1), "one");
        controller.copyAllToPasteboard();
        // The comments were committed as "b" then "a", but the text follows the sorted list, so
        // "one" comes first.
        QCOMPARE(QGuiApplication::clipboard()->text(), ReviewCommentFormatter::format(controller.comments()));
        QVERIFY(controller.justCopied());
        QCOMPARE(spies.justCopied.count(), 1);
    }

    void copyFeedbackEndsAnIntervalAfterTheLastCopy()
    {
        using namespace std::chrono_literals;
        ReviewCommentsController controller;
        controller.setCopyFeedbackInterval(300ms);
        commit(controller, draftOn("a", 1), "x");
        Spies spies(controller);
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        controller.copyAllToPasteboard();
        QTest::qWait(150);
        // Started before the copy, so the measured time cannot come out shorter than the interval
        // that the copy begins.
        QElapsedTimer sinceLast;
        sinceLast.start();
        controller.copyAllToPasteboard();
        QVERIFY(controller.justCopied());
        QTRY_VERIFY_WITH_TIMEOUT(!controller.justCopied(), 10'000);
        // Only lower bounds: a busy machine can make the reset later, never earlier.
        QVERIFY2(sinceLast.elapsed() >= 300, qPrintable(QString::number(sinceLast.elapsed())));
        // The second copy comes at least 150 ms after the first and restarts the 300 ms interval,
        // giving 450 ms at least. If it did not restart, the reset would come about 300 ms after
        // the first copy.
        QVERIFY(sinceFirst.elapsed() >= 450);
        QTest::qWait(50);
        QVERIFY(!controller.justCopied());
        // Usually two signals, as the second copy only prolongs the state. On a slow machine the
        // first interval may end before the second copy, which gives four.
        QCOMPARE(spies.justCopied.count() % 2, 0); // every raise is followed by its reset
        QVERIFY(spies.justCopied.count() >= 2);
    }
};

int main(int argc, char *argv[])
{
    // Comes before the QApplication below, because the child creates its own and a process may
    // have only one. The count check guarantees that argv[2], the store folder, exists.
    if (argc >= 3 && qstrcmp(argv[1], commitAndQuitSwitch) == 0)
        return commitAndQuit(argc, argv);
    QApplication app(argc, argv);
    TestReviewCommentsController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reviewcommentscontroller.moc"
