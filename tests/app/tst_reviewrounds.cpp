// Review rounds with a coding agent, in the window: comments handed over with Copy, the agent's
// edits and answers coming back, the comments found again, and the review since a round.
#include "background/viewstatesavequeue.h"
#include "clirun.h"
#include "comments/commentslocation.h"
#include "comments/commentspaneview.h"
#include "comments/reviewcommentscontroller.h"
#include "documents/linediff.h"
#include "review/comments/documentcomments.h"
#include "review/reviewprompt.h"
#include "review/widgets/commitpickermodel.h"
#include "review/widgets/panetoolbar.h"
#include "reviewwindowharness.h"
#include "teststorage.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReviewWindowHarness;

namespace {

const ReviewComment *findComment(const ReviewCommentsController &comments, const QString &path)
{
    for (const ReviewComment &comment : comments.comments()) {
        if (comment.filePath == path)
            return &comment;
    }
    return nullptr;
}

// The card of the comment in the pane, once it is shown.
QWidget *cardOf(CommentsPaneView *pane, const QUuid &id)
{
    for (QWidget *card : pane->findChildren<QWidget *>(QStringLiteral("comment-card"))) {
        if (card->property("commentId").toString() == id.toString(QUuid::WithoutBraces))
            return card;
    }
    return nullptr;
}

} // namespace

class TestReviewRounds : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        // The command-line tool, run with this environment, writes where the window reads.
        QVERIFY(TestStorage::isolate());
        QVERIFY(m_settingsFolder.isValid());
    }

    void cleanup()
    {
        ViewStateSaveQueue::waitForPendingSaves();
        ReviewCommentsController::flushPendingSaves();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).removeRecursively();
    }

    // Comment, copy (round 1), let an agent change the files and answer, and read what came back.
    void aRoundWithAnAgent()
    {
        ScratchRepository repository;
        makeReview(repository);
        QSettings settings(m_settingsFolder.filePath(QStringLiteral("rounds.ini")), QSettings::IniFormat);
        AppState app(repository.path(), AppState::ConfigurationStore::standard(settings));
        Pane pane;
        pane.view->setShowCommentsPanel(true);
        pane.follow(app);
        QVERIFY(pane.waitForScope(app, GitDiffScope::branch()));
        ReviewCommentsController &comments = pane.view->comments();
        QVERIFY(comments.store());

        // Three comments: on a.txt's change near the end, on b.txt's near the top, on c.txt.
        const auto write = [&](const QString &path, qint64 start, qint64 end, const QString &code,
                               const QString &body) {
            comments.beginDraft(CommentDraft{path, ReviewComment::Origin::diff, start, end, code});
            comments.setDraftText(body);
            return *comments.commitDraft();
        };
        const ReviewComment onA =
            write("a.txt", 40, 41, "changed near the end\na.txt line 41", "Say why it changed");
        const ReviewComment onB =
            write("b.txt", 10, 11, "changed near the top\nb.txt line 11", "Rename this");
        const ReviewComment onC = write("c.txt", 40, 40, "changed near the end", "Drop it");
        QVERIFY(!onA.anchor.contentIdentity.isEmpty()); // what it was written on is kept
        QTRY_COMPARE(pane.state().commentPlacements().size(), 3);

        // Copy starts round 1: the comments are numbered and the prompt is on the clipboard.
        QSignalSpy started(&comments, &ReviewCommentsController::roundStarted);
        comments.copyAllToPasteboard();
        QTRY_COMPARE(started.count(), 1);
        QCOMPARE(started.first().at(0).toInt(), 1);
        QCOMPARE(started.first().at(1).toString(), QString());
        QCOMPARE(comments.rounds().size(), 1);
        const QString firstPrompt = QApplication::clipboard()->text();
        QVERIFY(firstPrompt.startsWith(QStringLiteral("Apply the following ")));
        for (const char *id : {"C1", "C2", "C3"})
            QVERIFY2(firstPrompt.contains(QStringLiteral("[%1]").arg(id)), qPrintable(firstPrompt));
        QTRY_VERIFY(std::all_of(comments.comments().cbegin(), comments.comments().cend(),
                                [](const ReviewComment &comment) { return comment.number > 0; }));

        // The agent: three lines above a.txt's comment, b.txt's first commented line rewritten,
        // and d.txt (commented on by no one) changed; c.txt and e.txt untouched.
        QByteArray a = numberedLines("a.txt", 60);
        a.replace("a.txt line 10\n", "changed near the top\n");
        a.replace("a.txt line 40\n", "changed near the end\n");
        repository.writeFile("a.txt", "new 1\nnew 2\nnew 3\n" + a);
        QByteArray b = numberedLines("b.txt", 60);
        b.replace("b.txt line 10\n", "renamed near the top\n");
        b.replace("b.txt line 40\n", "changed near the end\n");
        repository.writeFile("b.txt", b);
        QByteArray d = numberedLines("d.txt", 60);
        d.replace("d.txt line 10\n", "changed near the top\n");
        d.replace("d.txt line 40\n", "changed near the end\n");
        d.replace("d.txt line 50\n", "touched by the agent\n");
        repository.writeFile("d.txt", d);
        QSignalSpy refreshed(&pane.view->documents(), &DocumentController::refreshApplied);
        pane.view->documents().refresh();
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 20'000);
        QVERIFY(pane.waitForDocument());

        // Each comment is found again; none is resolved by it.
        const auto placementOf = [&](const ReviewComment &comment) {
            const CommentPlacement::Placement *placement = pane.state().placement(comment.id);
            return placement ? *placement : CommentPlacement::Placement{};
        };
        QTRY_COMPARE(placementOf(onA).current.lines, (RowRange{43, 44}));
        QCOMPARE(placementOf(onA).state, CommentPlacement::State::unchanged);
        QCOMPARE(placementOf(onB).state, CommentPlacement::State::edited);
        QCOMPARE(placementOf(onC).state, CommentPlacement::State::unchanged);
        QCOMPARE(CommentsPaneView::placementText(placementOf(onA)),
                 QStringLiteral("Unchanged · lines 43–44, was 40–41"));
        QCOMPARE(CommentsPaneView::placementText(placementOf(onB)),
                 QStringLiteral("Edited %1/%2 · lines 10–11")
                     .arg(placementOf(onB).editedLines)
                     .arg(placementOf(onB).totalLines));
        QVERIFY(std::all_of(
            comments.comments().cbegin(), comments.comments().cend(),
            [](const ReviewComment &comment) { return comment.status == ReviewComment::Status::open; }));
        // The marker of a.txt's comment sits on its lines as they are now.
        const std::optional<RowRange> markerRows = DocumentComments::commentRows(
            pane.document(), *findComment(comments, "a.txt"), pane.state().commentPlacements());
        QCOMPARE(markerRows, pane.document().rowRange({43, 44}, QStringLiteral("a.txt")));
        QTRY_VERIFY(pane.main()->overlays() != nullptr);

        // The card says how b.txt's code fared, and shows it as it reads now beside the original.
        CommentsPaneView *commentsPane = pane.view->findChild<CommentsPaneView *>();
        QVERIFY(commentsPane);
        // The cards are made again as placements come: the one to look at is the one shown now.
        QWidget *cardB = nullptr;
        const auto saysEdited = [&] {
            cardB = cardOf(commentsPane, onB.id);
            if (!cardB)
                return false;
            const QList<QLabel *> labels = cardB->findChildren<QLabel *>();
            return std::any_of(labels.cbegin(), labels.cend(), [](QLabel *label) {
                return label->text().startsWith(QStringLiteral("Edited "));
            });
        };
        QTRY_VERIFY(saysEdited());
        auto *original = cardB->findChild<QPushButton *>(QStringLiteral("comment-card-original-toggle"));
        QVERIFY(original && original->isVisibleTo(cardB));

        // The review since round 1: only what the agent changed, each file from its text then.
        QCOMPARE(PaneToolbar::commitMenuLabel(GitDiffScope::round(1), {}), QStringLiteral("Since round 1"));
        app.select(GitDiffScope::round(1));
        QVERIFY(pane.waitForScope(app, GitDiffScope::round(1)));
        const RoundScope::Files &round = pane.state().roundFiles();
        QCOMPARE(round.round, 1);
        QCOMPARE(round.unchanged, (QSet<QString>{"c.txt", "e.txt"}));
        QCOMPARE(round.notKept, QSet<QString>{"d.txt"}); // nobody commented on it: its text was not kept
        const auto bodyOf = [&](const QString &path) {
            for (const ChangeSetDocument::Entry &entry : pane.state().loadedEntries()) {
                if (entry.file.path == path)
                    return entry.body;
            }
            return QString();
        };
        QCOMPARE(bodyOf("a.txt"), LineDiff::unifiedHunks(QString::fromUtf8(a),
                                                         QString::fromUtf8("new 1\nnew 2\nnew 3\n" + a)));
        QVERIFY(bodyOf("b.txt").contains(QStringLiteral("+renamed near the top")));
        QVERIFY(!bodyOf("b.txt").contains(QStringLiteral("changed near the end")));
        QVERIFY(bodyOf("d.txt").contains(QStringLiteral("+touched by the agent")));
        QVERIFY(bodyOf("d.txt").contains(QStringLiteral("+changed near the top"))); // the branch's patch
        QVERIFY(bodyOf("c.txt").isEmpty());
        QCOMPARE(pane.state().reviewProgress().total, 3); // the unchanged files are not counted
        pane.view->documents().toggleCollapse(QStringLiteral("a.txt"));
        QCOMPARE(pane.state().reviewProgress(), (ReviewedFiles::Progress{1, 3}));

        // The agent answers on the command line; the window shows it without being asked.
        const qint64 numberOfA = findComment(comments, "a.txt")->number;
        const qint64 numberOfB = findComment(comments, "b.txt")->number;
        CliRun run =
            runCli(QStringLiteral("comments"),
                   {QStringLiteral("reply"), QStringLiteral("--root"), repository.path(),
                    QStringLiteral("C%1").arg(numberOfA), QStringLiteral("Explained in the commit")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        run = runCli(QStringLiteral("comments"),
                     {QStringLiteral("done"), QStringLiteral("--root"), repository.path(),
                      QStringLiteral("C%1").arg(numberOfB), QStringLiteral("Renamed")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QTRY_VERIFY(!findComment(comments, "a.txt")->replies.isEmpty());
        QCOMPARE(findComment(comments, "a.txt")->replies.last().text,
                 QStringLiteral("Explained in the commit"));
        QCOMPARE(findComment(comments, "a.txt")->replies.last().author, ReviewComment::Author::agent);
        QTRY_VERIFY(findComment(comments, "b.txt")->doneProposal.has_value());
        // One list to look through: two calls would give two lists, and iterators of both.
        const auto showsReply = [&] {
            const QList<QLabel *> replies =
                commentsPane->findChildren<QLabel *>(QStringLiteral("comment-card-reply"));
            return std::any_of(replies.cbegin(), replies.cend(), [](QLabel *label) {
                return label->text().contains(QStringLiteral("Explained in the commit"));
            });
        };
        QTRY_VERIFY(showsReply());

        // The reviewer accepts b.txt's "done" with one click and decides against c.txt's comment.
        QWidget *cardOfB = nullptr;
        // A click lands on the button once the card is laid out: a card just made has no size yet.
        QPushButton *accept = nullptr;
        QTRY_VERIFY((cardOfB = cardOf(commentsPane, onB.id))
                    && (accept = cardOfB->findChild<QPushButton *>(QStringLiteral("accept-done-button")))
                    && accept->isVisible() && !accept->rect().isEmpty());
        QTest::mouseClick(accept, Qt::LeftButton);
        QCOMPARE(findComment(comments, "b.txt")->status, ReviewComment::Status::resolved);
        comments.setStatus(onC.id, ReviewComment::Status::wontFix);
        // Closed comments leave the list of open ones, not the pane.
        QTRY_VERIFY(!cardOf(commentsPane, onB.id));
        comments.setFilter(ReviewCommentsController::Filter::resolved);
        QTRY_VERIFY(cardOf(commentsPane, onB.id) && cardOf(commentsPane, onC.id));
        comments.setFilter(ReviewCommentsController::Filter::open);

        // The next copy is the follow-up: only the open comment, with its place now, and the
        // closed ones named as not to be changed again; what the command line wrote is all kept.
        ReviewCommentsController::flushPendingSaves();
        const ReviewCommentStore store = *comments.store();
        QTRY_VERIFY(store.load().size() == 3 && !findComment(comments, "a.txt")->replies.isEmpty());
        comments.copyAllToPasteboard();
        QTRY_COMPARE(started.count(), 2);
        QCOMPARE(started.last().at(0).toInt(), 2);
        const QString followUp = QApplication::clipboard()->text();
        QVERIFY(followUp.startsWith(QStringLiteral("Apply the following ")));
        QVERIFY2(followUp.contains(QStringLiteral("[C%1] a.txt (diff lines 43–44)").arg(numberOfA)),
                 qPrintable(followUp));
        QVERIFY(followUp.contains(QStringLiteral("Your reply: Explained in the commit")));
        QVERIFY(!followUp.contains(QStringLiteral("[C%1]").arg(numberOfB)));
        QVERIFY(followUp.contains(QStringLiteral("Already resolved, not to be changed again:")));
        const QList<ReviewComment> stored = store.load();
        QCOMPARE(stored.size(), 3);
        for (const ReviewComment &comment : stored) {
            if (comment.filePath == QLatin1String("b.txt")) {
                QCOMPARE(comment.status, ReviewComment::Status::resolved);
                QCOMPARE(comment.doneProposal->text, QStringLiteral("Renamed"));
            }
            if (comment.filePath == QLatin1String("a.txt"))
                QCOMPARE(comment.replies.size(), 1);
        }
        QCOMPARE(comments.rounds().size(), 2);
    }

private:
    QTemporaryDir m_settingsFolder;
};

QTEST_MAIN(TestReviewRounds)
#include "tst_reviewrounds.moc"
