// The review pane on screen against scratch repositories: loading and restoring, layout
// switches, commenting from selections and the keyboard, markers, and comments per branch.
#include "background/viewstatesavequeue.h"
#include "codeview/codelineindex.h"
#include "codeview/coderenderer.h"
#include "codeview/find/codefindbar.h"
#include "codeview/find/codefinder.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/overlays/commentmarkerbarview.h"
#include "comments/commentspaneview.h"
#include "comments/inlinecommentcomposer.h"
#include "comments/reviewcommentscontroller.h"
#include "review/comments/composeroverlay.h"
#include "review/comments/documentcomments.h"
#include "review/loading/viewstatesaver.h"
#include "review/widgets/findoverlay.h"
#include "reviewwindowharness.h"
#include "teststorage.h"
#include "theme/placeholderview.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThreadPool>
#include <QtTest>

using namespace ReviewWindowHarness;

namespace {

// The first row of the section whose new-file line is `line`.
int rowOfNewLine(const SideBySideDocument &document, const QString &path, int line)
{
    // The result is dereferenced unchecked, so the line must be shown in the given file's section.
    // The row depends on layout and on collapsed files, so callers ask again after a toggle or a
    // layout switch.
    return document.rowRange({line, line}, path)->first;
}

// Stores a one-line comment through the controller alone, without composer or keyboard. A failed
// QVERIFY in here marks the test as failed but returns only from this helper, so the calling test
// carries on.
void addComment(ReviewCommentsController &comments, const QString &path, int line, const QString &text)
{
    // The draft has to exist before its text is set, and the commit turns it into a stored
    // comment. Start and end are the same line, so the comment covers a single row.
    comments.beginDraft(CommentDraft{path, ReviewComment::Origin::diff, line, line, QStringLiteral("code")});
    comments.setDraftText(text);
    QVERIFY(comments.commitDraft());
}

/// The view and row of the active (orange) find match, if a view shows one.
std::optional<std::pair<Side, int>> activeMatch(const Pane &pane)
{
    for (const Side side : bothSides) {
        const CodeTextArea *text = pane.view->codeArea()->view(side)->textArea();
        for (const CodeTextArea::Highlight &highlight : text->highlights()) {
            if (highlight.color.alphaF() > 0.7)
                return std::pair{side, text->lineNumber(highlight.from)};
        }
    }
    return std::nullopt;
}

/// True when the view shows the active find match's row.
bool showsActiveMatch(const Pane &pane)
{
    const auto active = activeMatch(pane);
    if (!active)
        return false;
    const auto [first, last] = pane.view->codeArea()->view(active->first)->textArea()->visibleRows();
    return first <= active->second && active->second <= last;
}

} // namespace

class TestContentPaneView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(TestStorage::isolate());
        makeReview(m_repository);
    }

    void cleanup()
    {
        ViewStateSaveQueue::waitForPendingSaves();
        ReviewCommentsController::flushPendingSaves();
        // Every test starts without stored comments or view state.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).removeRecursively();
    }

    void collapsedFilesAndPositionSurviveARestart()
    {
        int savedTop = 0;
        {
            Pane pane;
            QVERIFY(pane.load(m_repository.path()));
            const ViewStateSaver &saver = pane.view->documents().viewStateSaver();
            QSignalSpy saves(&saver, &ViewStateSaver::saveStarted);
            // The "reviewed" box of b.txt's header bar collapses it and saves at once.
            emit pane.main()->sectionToggled(QStringLiteral("b.txt"));
            QCOMPARE(saves.count(), 1);
            QCOMPARE(pane.state().collapsedPaths(), QSet<QString>{QStringLiteral("b.txt")});
            QVERIFY(pane.document().sectionForPath(QStringLiteral("b.txt"))->isCollapsed);
            QVERIFY(pane.waitForDocument());
            // Scrolling into c.txt is saved once the reader stops. The save is awaited, not the
            // end of the debounce: on a busy machine the interval can pass before the view even
            // reports the row it landed on.
            const int header = pane.headerOf(QStringLiteral("c.txt"));
            QVERIFY(pane.scrollTo(header + 6));
            savedTop = pane.state().topDocumentLine();
            const auto savedHere = [&] {
                if (saves.count() < 2 || saver.isScheduled())
                    return false;
                const auto saved = saves.last().at(0).value<ChangeSetViewState>();
                return saved.anchorPath == QStringLiteral("c.txt")
                       && saved.anchorLineOffset == savedTop - header
                       && saved.collapsedPaths == QStringList{QStringLiteral("b.txt")};
            };
            QTRY_VERIFY_WITH_TIMEOUT(savedHere(), 20'000);
        }
        ViewStateSaveQueue::waitForPendingSaves();

        Pane restarted;
        QVERIFY(restarted.load(m_repository.path()));
        QCOMPARE(restarted.state().collapsedPaths(), QSet<QString>{QStringLiteral("b.txt")});
        QVERIFY(restarted.document().sectionForPath(QStringLiteral("b.txt"))->isCollapsed);
        // The saved row is the first visible one again, so a restart does not move the reader.
        QVERIFY(restarted.waitForTopRow(savedTop));
    }

    // Looking at one commit and coming back finds the branch's review as it was left: each scope
    // keeps its own collapsed files, reviewed versions and place, in the window and on disk.
    void lookingAtOneCommitKeepsTheBranchsReview()
    {
        ScratchRepository repository;
        makeReview(repository);
        QTemporaryDir settingsFolder;
        QSettings settings(settingsFolder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        AppState app(repository.path(), AppState::ConfigurationStore::standard(settings));
        Pane pane;
        pane.follow(app);
        const auto waitForScope = [&](const GitDiffScope &scope) { return pane.waitForScope(app, scope); };
        QVERIFY(waitForScope(GitDiffScope::branch()));
        QTRY_COMPARE_WITH_TIMEOUT(app.commits().size(), 2, 20'000);
        ViewStateSaver &saver = pane.view->documents().viewStateSaver();

        // Two files reviewed and the reader in d.txt, saved.
        for (const QString &path : {QStringLiteral("a.txt"), QStringLiteral("b.txt")}) {
            emit pane.main()->sectionToggled(path);
            QVERIFY(pane.waitForDocument());
        }
        QVERIFY(pane.scrollTo(pane.headerOf(QStringLiteral("d.txt")) + 6));
        const int branchTop = pane.state().topDocumentLine();
        QTRY_VERIFY_WITH_TIMEOUT(!saver.isScheduled(), 5000);
        ViewStateSaveQueue::waitForPendingSaves();
        const QMap<QString, QString> reviewed = pane.state().reviewedFingerprints();
        QCOMPARE(reviewed.keys(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        const ChangeSetViewStateStore branchStore(repository.path(), QStringLiteral("feature"));
        const ChangeSetViewState branchState = branchStore.load();
        QCOMPARE(branchState, (ChangeSetViewState{{QStringLiteral("a.txt"), QStringLiteral("b.txt")},
                                                  QStringLiteral("d.txt"),
                                                  branchTop - pane.headerOf(QStringLiteral("d.txt")),
                                                  reviewed}));

        // One commit: its own review, nothing reviewed yet. A file reviewed there, and a scroll
        // whose save is still waiting when the reader goes back.
        const GitDiffScope commit = GitDiffScope::commit(app.commits().at(1).sha);
        app.select(commit);
        QVERIFY(waitForScope(commit));
        QVERIFY(pane.state().collapsedPaths().isEmpty());
        QVERIFY(pane.state().reviewedFingerprints().isEmpty());
        emit pane.main()->sectionToggled(QStringLiteral("c.txt"));
        QVERIFY(pane.waitForDocument());
        QVERIFY(pane.scrollTo(pane.headerOf(QStringLiteral("e.txt")) + 4));
        QVERIFY(saver.isScheduled());
        app.select(GitDiffScope::branch());
        QVERIFY(waitForScope(GitDiffScope::branch()));

        // The branch's review is back in the window: both files reviewed, the reader in d.txt.
        QCOMPARE(pane.state().collapsedPaths(),
                 (QSet<QString>{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        QCOMPARE(pane.state().reviewedFingerprints(), reviewed);
        QVERIFY(pane.state().changedSinceReviewedPaths().isEmpty());
        QVERIFY(pane.waitForTopRow(branchTop));
        QTRY_VERIFY_WITH_TIMEOUT(!saver.isScheduled(), 5000);
        ViewStateSaveQueue::waitForPendingSaves();
        // On disk the branch's file is as it was, and the commit's scroll went to the commit's file.
        QCOMPARE(branchStore.load(), branchState);
        const ChangeSetViewState commitState =
            ChangeSetViewStateStore(repository.path(), QStringLiteral("feature"), commit).load();
        QCOMPARE(commitState.collapsedPaths, QStringList{QStringLiteral("c.txt")});
        QCOMPARE(commitState.anchorPath, std::optional(QStringLiteral("e.txt")));
    }

    void theViewsStyleOnceTheTextsCome()
    {
        // The loader waits after handing over the document, and again after the texts in view.
        QSemaphore inView;
        QSemaphore rest;
        // The waiting loader holds a thread of the shared pool, where painting also splits its
        // fills and waits for them: one more thread keeps the window painting on a machine with a
        // single core, whose pool would otherwise have no thread left.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int poolSize = pool->maxThreadCount();
        pool->setMaxThreadCount(poolSize + 1);
        // However the test ends, the load finishes before the gates go away.
        const auto letTextsCome = qScopeGuard([&] {
            inView.release();
            rest.release();
            pool->waitForDone();
            pool->setMaxThreadCount(poolSize);
        });
        Pane pane;
        pane.view->documents().setSnapshotLoader([&](const QString &rootUrl, const GitChangeContext &context,
                                                     DiffLayoutMode layout,
                                                     const ReviewSnapshot::DocumentReady &documentReady) {
            int deliveries = 0;
            return ReviewSnapshot::load(rootUrl, context, layout, [&](const ReviewSnapshot &ready) {
                documentReady(ready);
                (++deliveries == 1 ? inView : rest).acquire();
            });
        });
        pane.view->setChangeTree(m_repository.path(),
                                 ChangeTree::loaded(ChangeSetFixtures::loadContext(m_repository.path())));
        QTRY_VERIFY(pane.state().document() && showsDocument(pane.main(), pane.state().document()));
        QVERIFY(pane.state().entryTextsPending());
        // Shown plain: styled now, the rows would lack their files' context and be styled twice.
        const CodeRenderer *renderer = pane.main()->renderer();
        QVERIFY(renderer->currentRequest()->stylingDeferred);
        QVERIFY(!renderer->isFullyStyled());
        const int shows = renderer->textShowCount();

        // The files in view come first: their rows are styled while the rest are read.
        inView.release();
        QTRY_VERIFY(!renderer->currentRequest()->stylingDeferred);
        QVERIFY(pane.state().entryTextsPending());
        QVERIFY(pane.state().loadedEntries().first().newText);

        rest.release();
        QTRY_VERIFY(!pane.state().entryTextsPending());
        QTRY_VERIFY_WITH_TIMEOUT(renderer->isFullyStyled(), 60'000);
        QVERIFY(pane.state().loadedEntries().last().newText);
        QCOMPARE(renderer->textShowCount(), shows); // the text stayed; only its styling came
    }

    void collapseAndExpandReplaceOnlyTheFilesRows_data()
    {
        // Two layouts times two ways of rebuilding give four rows, and all of them must end in the
        // same document, text and styling.
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<bool>("inBackground"); // the rows rebuilt on a worker, as a long review's are
        QTest::newRow("unified") << DiffLayoutMode::unified << false;
        QTest::newRow("split") << DiffLayoutMode::split << false;
        QTest::newRow("unified, in the background") << DiffLayoutMode::unified << true;
        QTest::newRow("split, in the background") << DiffLayoutMode::split << true;
    }

    void collapseAndExpandReplaceOnlyTheFilesRows()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(bool, inBackground);
        const QList<Side> sides =
            layout == DiffLayoutMode::split ? QList<Side>{Side::left, Side::right} : QList<Side>{Side::right};
        const QString toggled = QStringLiteral("b.txt");
        const QString query = QStringLiteral("changed near");
        Pane pane(layout);
        pane.view->documents().setBackgroundRebuildRows(inBackground ? 0 : std::numeric_limits<int>::max());
        QVERIFY(pane.load(m_repository.path()));
        addComment(pane.view->comments(), QStringLiteral("d.txt"), 40,
                   QStringLiteral("Below the toggled file"));
        // Unselected, as the fresh pane below shows it: a selected comment's rows are highlighted.
        pane.view->comments().setSelectedCommentID(std::nullopt);
        pane.view->findOverlay()->setFind(FindState{true, query, 0, 0});
        QTRY_COMPARE(pane.view->findOverlay()->find().matchCount, 10);
        QMap<Side, int> installs;
        for (const Side side : sides) {
            installs[side] = pane.view->codeArea()->view(side)->renderer()->textShowCount();
        }

        QVERIFY(pane.scrollTo(pane.headerOf(toggled)));
        for (const bool collapses : {true, false}) {
            const SideBySideDocument *before = pane.state().document();
            emit pane.main()->sectionToggled(toggled);
            if (inBackground) {
                // Until the rows are rebuilt the old ones stay, and the file's "Reviewed" box
                // shows what was asked for.
                QVERIFY(pane.view->documents().isRebuilding());
                QCOMPARE(pane.state().document(), before);
                for (const Side side : sides) {
                    const QList<QCheckBox *> boxes =
                        pane.view->codeArea()->view(side)->findChildren<QCheckBox *>(
                            QStringLiteral("reviewed-checkbox-") + toggled);
                    const auto shown = std::find_if(boxes.cbegin(), boxes.cend(), [](const QCheckBox *box) {
                        return box->isVisibleTo(box->window());
                    });
                    QVERIFY(shown != boxes.cend());
                    QCOMPARE((*shown)->isChecked(), collapses);
                }
                QTRY_VERIFY(!pane.view->documents().isRebuilding());
            }
            QVERIFY(pane.waitForDocument());
            QCOMPARE(pane.document().sectionForPath(toggled)->isCollapsed, collapses);
            // What a whole build makes, shown by editing the views' texts rather than replacing them.
            const SideBySideDocument built = SideBySideDocument::build(pane.state().loadedEntries(),
                                                                       pane.state().collapsedPaths(), layout);
            QCOMPARE(pane.document(), built);
            for (const Side side : sides) {
                CodeTextView *view = pane.view->codeArea()->view(side);
                const QString &text = built.column(side).text;
                QCOMPARE(view->renderer()->textShowCount(), installs[side]);
                QCOMPARE(view->textArea()->text(), text);
                QCOMPARE(view->textArea()->lineIndex().starts(), CodeLineIndex(text).starts());
            }
            // The file's header at the top, the comment marked at its new rows, the matches found again.
            QVERIFY(pane.waitForTopRow(pane.headerOf(toggled)));
            const int commentRow = rowOfNewLine(pane.document(), QStringLiteral("d.txt"), 40);
            QCOMPARE(pane.main()->renderer()->currentRequest()->commentedLineRanges,
                     (QList<RowRange>{{commentRow, commentRow}}));
            // The search runs again in the background, on the edited text.
            QTRY_VERIFY(!pane.main()->finder()->isSearching());
            const QList<std::pair<qsizetype, qsizetype>> matches = pane.main()->finder()->matches();
            QCOMPARE(matches.size(), collapses ? 8 : 10);
            for (const auto &[start, length] : matches)
                QCOMPARE(pane.document().column(Side::right).text.mid(start, length), query);
            QTRY_COMPARE(pane.view->findOverlay()->find().matchCount, matches.size());

            // Styled as a pane that opens the review in this state from the start.
            ViewStateSaveQueue::waitForPendingSaves();
            ReviewCommentsController::flushPendingSaves();
            Pane fresh(layout);
            QVERIFY(fresh.load(m_repository.path()));
            QCOMPARE(fresh.document(), built);
            for (const Side side : sides) {
                CodeRenderer *edited = pane.view->codeArea()->view(side)->renderer();
                CodeRenderer *whole = fresh.view->codeArea()->view(side)->renderer();
                QTRY_VERIFY_WITH_TIMEOUT(edited->isFullyStyled() && whole->isFullyStyled(), 60'000);
                QCOMPARE(edited->styledTextApplier().rows(), whole->styledTextApplier().rows());
            }
        }
    }

    void layoutSwitchKeepsTheReadersLineAndTheSelectedComment()
    {
        Pane pane(DiffLayoutMode::split);
        QVERIFY(pane.load(m_repository.path()));
        QVERIFY(pane.view->codeArea()->view(Side::left)->isVisible());
        ReviewCommentsController &comments = pane.view->comments();
        addComment(comments, QStringLiteral("d.txt"), 40, QStringLiteral("Why?"));
        pane.view->commenting().jumpTo(comments.comments().first());
        const RowRange splitRows = *pane.state().focusedDocumentRange();
        QCOMPARE(splitRows.first, rowOfNewLine(pane.document(), QStringLiteral("d.txt"), 40));
        QVERIFY(pane.scrollTo(pane.headerOf(QStringLiteral("c.txt")) + 5));

        pane.view->setDiffLayout(DiffLayoutMode::unified);
        QVERIFY(pane.waitForDocument());
        QCOMPARE(pane.document().layout, DiffLayoutMode::unified);
        QVERIFY(!pane.view->codeArea()->view(Side::left)->isVisible());
        const int unifiedRow = rowOfNewLine(pane.document(), QStringLiteral("d.txt"), 40);
        QVERIFY(unifiedRow != splitRows.first); // the deleted row comes first in the unified layout
        QCOMPARE(pane.state().focusedDocumentRange(), (RowRange{unifiedRow, unifiedRow}));
        // The reader's line, the first below the sticky header bar (line 4 of c.txt), stays at its
        // height rather than the selected comment coming into view.
        QVERIFY(pane.waitForTopRow(rowOfNewLine(pane.document(), QStringLiteral("c.txt"), 4) - 2));
    }

    void keyboardComment_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("line");            // the new-file line the first selected row shows; 0: none
        QTest::addColumn<bool>("withDeletedRow"); // the deleted row above the line is selected too
        QTest::addColumn<bool>("startsDraft");
        QTest::newRow("added and context rows") << "b.txt" << 10 << false << true;
        QTest::newRow("deleted plus added rows") << "c.txt" << 40 << true << true;
        QTest::newRow("no selection") << "" << 0 << false << false;
    }

    void keyboardComment()
    {
        QFETCH(QString, path);
        QFETCH(int, line);
        QFETCH(bool, withDeletedRow);
        QFETCH(bool, startsDraft);
        Pane pane;
        QVERIFY(pane.load(m_repository.path()));
        pane.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pane.view.get()));
        int first = 0;
        if (line > 0) {
            const int row = rowOfNewLine(pane.document(), path, line);
            first = withDeletedRow ? row - 1 : row;
            QVERIFY(pane.scrollTo(first));
            selectRows(pane.main(), first, row + 1);
            QTRY_VERIFY(pane.state().lastPrimarySelection());
        }
        QTest::keyClick(pane.main()->textArea(), Qt::Key_K, Qt::ControlModifier);

        ReviewCommentsController &comments = pane.view->comments();
        if (!startsDraft) {
            QVERIFY(!comments.draft());
            QCOMPARE(pane.state().transientStatus(), DocumentComments::selectNewVersionLinesStatus());
            return;
        }
        QVERIFY(comments.draft());
        QCOMPARE(comments.draft()->filePath, path);
        QCOMPARE(comments.draft()->startLine, line);
        QCOMPARE(comments.draft()->endLine, line + 1);
        QCOMPARE(pane.view->commentBinding().draftAnchorRows()->first, first);
        // A second Ctrl+K with the draft open changes nothing.
        const CommentDraft draft = *comments.draft();
        QTest::keyClick(pane.main()->textArea(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(*comments.draft(), draft);
    }

    void composerCommitsAndCancels()
    {
        Pane pane;
        QVERIFY(pane.load(m_repository.path()));
        pane.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pane.view.get()));
        InlineCommentComposer *composer = pane.view->composerOverlay()->composer();
        ReviewCommentsController &comments = pane.view->comments();
        const int row = rowOfNewLine(pane.document(), QStringLiteral("a.txt"), 10);

        for (const bool commit : {false, true}) {
            selectRows(pane.main(), row, row);
            emit pane.main()->addCommentRequested(pane.state().lastPrimarySelection());
            QTRY_VERIFY(composer->isVisible());
            // Below the selected row, inside the main view.
            QVERIFY(composer->geometry().top() > 0);
            QVERIFY(pane.main()->rect().contains(composer->geometry()));
            QTRY_VERIFY(composer->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Rename this"));
            if (commit)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
            else
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!comments.draft());
            QTRY_VERIFY(!composer->isVisible());
            QVERIFY(!pane.view->commentBinding().draftAnchorRows());
            QCOMPARE(comments.comments().size(), commit ? 1 : 0);
        }
        const ReviewComment &comment = comments.comments().first();
        QCOMPARE(comment.body, QStringLiteral("Rename this"));
        QCOMPARE(comment.filePath, QStringLiteral("a.txt"));
        QCOMPARE(comment.startLine, 10);
        // The first comment opens the comments pane, and its rows are marked.
        QVERIFY(pane.view->showsCommentsPanel());
        QVERIFY(pane.view->commentsPane()->isVisible());
        QTRY_COMPARE(pane.main()->overlays()->commentMarkers().size(), 1);
    }

    // An agent edits the file under a comment being written: the draft moves with its lines while
    // they read as it quotes; when they changed, the composer says so, stays, and keeps the text.
    void aDraftFollowsItsLinesThroughARefresh_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("startLine"); // where the draft is afterwards
        QTest::addColumn<bool>("linesChanged");
        QTest::newRow("lines inserted above it") << "insert above" << 43 << false;
        QTest::newRow("another file changed") << "other file" << 40 << false;
        QTest::newRow("its lines rewritten") << "rewrite" << 40 << true;
        QTest::newRow("its lines and rows gone") << "truncate" << 40 << true;
        // The file reads as on the base again: its rows are gone, the draft sits on a blank one.
        QTest::newRow("its file without a diff") << "revert" << 40 << true;
    }

    void aDraftFollowsItsLinesThroughARefresh()
    {
        QFETCH(QString, edit);
        QFETCH(int, startLine);
        QFETCH(bool, linesChanged);
        ScratchRepository repository;
        makeReview(repository);
        Pane pane;
        QVERIFY(pane.load(repository.path()));
        pane.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pane.view.get()));
        InlineCommentComposer *composer = pane.view->composerOverlay()->composer();
        ReviewCommentsController &comments = pane.view->comments();

        // A comment begun on lines 40–41 of a.txt, with the deleted row above them selected too.
        const int row = rowOfNewLine(pane.document(), QStringLiteral("a.txt"), 40);
        QVERIFY(pane.scrollTo(row - 3));
        selectRows(pane.main(), row - 1, row + 1);
        QTRY_VERIFY(pane.state().lastPrimarySelection());
        QTest::keyClick(pane.main()->textArea(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(comments.draft());
        const CommentDraft draft = *comments.draft();
        QCOMPARE(draft.codeText, QStringLiteral("changed near the end\na.txt line 41"));
        QTRY_VERIFY(composer->isVisible());
        QTRY_VERIFY(composer->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Say why"));

        QByteArray text = numberedLines(QStringLiteral("a.txt"), 60);
        text.replace("a.txt line 10\n", "changed near the top\n");
        text.replace("a.txt line 40\n", "changed near the end\n");
        if (edit == QLatin1String("insert above"))
            repository.writeFile(QStringLiteral("a.txt"), "new 1\nnew 2\nnew 3\n" + text);
        else if (edit == QLatin1String("other file"))
            repository.writeFile(QStringLiteral("b.txt"), "b.txt rewritten\n");
        else if (edit == QLatin1String("rewrite"))
            repository.writeFile(QStringLiteral("a.txt"),
                                 QByteArray(text).replace("changed near the end", "rewritten by the agent"));
        else if (edit == QLatin1String("truncate"))
            repository.writeFile(QStringLiteral("a.txt"), text.left(text.indexOf("a.txt line 31\n")));
        else
            repository.writeFile(QStringLiteral("a.txt"), numberedLines(QStringLiteral("a.txt"), 60));
        QSignalSpy refreshed(&pane.view->documents(), &DocumentController::refreshApplied);
        pane.view->documents().refresh();
        QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 20'000);
        QVERIFY(pane.waitForDocument());

        QVERIFY(comments.draft());
        QCOMPARE(comments.draft()->startLine, startLine);
        QCOMPARE(comments.draft()->endLine, startLine + 1);
        QCOMPARE(comments.draft()->codeText, draft.codeText);
        QCOMPARE(comments.draftText(), QStringLiteral("Say why"));
        QCOMPARE(pane.view->commentBinding().draftLinesChanged(), linesChanged);
        QVERIFY(pane.view->commentBinding().draftAnchorRows());
        if (!linesChanged) // on the rows that show the lines now
            QCOMPARE(
                pane.view->commentBinding().draftAnchorRows()->last,
                pane.document().rowRange({startLine + 1, startLine + 1}, QStringLiteral("a.txt"))->first);
        QCOMPARE(composer->notice(), linesChanged ? DocumentComments::draftLinesChangedNotice() : QString());
        // The composer stays, and what was typed can be committed.
        QVERIFY(pane.scrollTo(pane.view->commentBinding().draftAnchorRows()->first));
        QVERIFY(pane.view->commentBinding().composerAnchor()); // also over a blank row
        QTRY_VERIFY(composer->isVisible());
        QTest::keyClick(composer->findChild<QTextEdit *>(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(comments.comments().size(), 1);
        const ReviewComment &comment = comments.comments().first();
        QCOMPARE(comment.startLine, startLine);
        QCOMPARE(comment.codeText, draft.codeText);
        QCOMPARE(comment.body, QStringLiteral("Say why"));
        // A comment on lines that read as it quotes is not flagged; one on changed lines is (a file
        // without a diff has no text to judge by).
        if (edit != QLatin1String("revert"))
            QCOMPARE(pane.state().commentsWithChangedLines().contains(comment.id), linesChanged);
        QVERIFY(!pane.view->commentBinding().draftLinesChanged());
        QCOMPARE(composer->notice(), QString());
    }

    // Collapsing or expanding a file moves the rows below it: the draft and the selected comment
    // stay on their lines.
    void draftAndCommentRowsFollowACollapseAbove()
    {
        Pane pane;
        QVERIFY(pane.load(m_repository.path()));
        ReviewCommentsController &comments = pane.view->comments();
        addComment(comments, QStringLiteral("c.txt"), 10, QStringLiteral("Here"));
        const QUuid selected = comments.comments().first().id;
        pane.view->commenting().jumpTo(comments.comments().first());
        const int row = rowOfNewLine(pane.document(), QStringLiteral("b.txt"), 40);
        selectRows(pane.main(), row - 1, row + 1);
        QTRY_VERIFY(pane.state().lastPrimarySelection());
        pane.view->commenting().addComment(pane.state().lastPrimarySelection());
        QVERIFY(comments.draft());
        const auto draftRows = [&] { return pane.document().rowRange({40, 41}, QStringLiteral("b.txt")); };
        for (const bool collapsed : {true, false}) {
            emit pane.main()->sectionToggled(QStringLiteral("a.txt"));
            QVERIFY(pane.waitForDocument());
            QCOMPARE(pane.document().sectionForPath(QStringLiteral("a.txt"))->isCollapsed, collapsed);
            QVERIFY(comments.draft());
            QCOMPARE(pane.view->commentBinding().draftAnchorRows(), draftRows());
            QCOMPARE(pane.state().focusedDocumentRange(), draftRows());
        }
        comments.cancelDraft();
        comments.setSelectedCommentID(selected);
        emit pane.main()->sectionToggled(QStringLiteral("b.txt"));
        QVERIFY(pane.waitForDocument());
        QCOMPARE(pane.state().focusedDocumentRange(),
                 DocumentComments::commentRows(pane.document(), comments.comments().first()));
    }

    void commentMarkerSelectsTheCommentAndOpensThePane()
    {
        Pane pane;
        QVERIFY(pane.load(m_repository.path()));
        ReviewCommentsController &comments = pane.view->comments();
        addComment(comments, QStringLiteral("a.txt"), 10, QStringLiteral("One"));
        addComment(comments, QStringLiteral("a.txt"), 40, QStringLiteral("Two"));
        pane.view->setShowCommentsPanel(false);
        QTRY_VERIFY(!pane.view->commentsPane()->isVisible());
        QSignalSpy opened(pane.view.get(), &ContentPaneView::showCommentsPanelChanged);

        const int row = rowOfNewLine(pane.document(), QStringLiteral("a.txt"), 10);
        QTRY_COMPARE(pane.main()->overlays()->commentMarkers().size(), 2);
        // The marker in view, at the top, is that of the comment on line 10.
        const auto shownMarker = [&]() -> CommentMarkerBarView * {
            for (CommentMarkerBarView *marker : pane.main()->overlays()->commentMarkers()) {
                if (marker->isVisible())
                    return marker;
            }
            return nullptr;
        };
        QTRY_VERIFY(shownMarker());
        QTest::mouseClick(shownMarker(), Qt::LeftButton);

        const auto two = std::find_if(comments.comments().begin(), comments.comments().end(),
                                      [](const ReviewComment &comment) { return comment.startLine == 10; });
        QCOMPARE(two->body, QStringLiteral("One"));
        QCOMPARE(comments.selectedCommentID(), two->id);
        QCOMPARE(pane.state().focusedDocumentRange(), (RowRange{row, row}));
        QCOMPARE(opened.size(), 1);
        QVERIFY(pane.view->commentsPane()->isVisible());

        // A new selection in the text leaves the comment.
        selectRows(pane.main(), row + 1, row + 2);
        QTRY_VERIFY(!comments.selectedCommentID());
        QVERIFY(!pane.state().focusedDocumentRange());
    }

    void jumpingToACommentExpandsItsFile()
    {
        Pane pane;
        QVERIFY(pane.load(m_repository.path()));
        ReviewCommentsController &comments = pane.view->comments();
        addComment(comments, QStringLiteral("e.txt"), 40, QStringLiteral("Here"));
        emit pane.main()->sectionToggled(QStringLiteral("e.txt"));
        QVERIFY(pane.document().sectionForPath(QStringLiteral("e.txt"))->isCollapsed);
        QVERIFY(pane.waitForDocument());

        emit pane.view->commentsPane()->jumpRequested(comments.comments().first());
        QVERIFY(pane.state().collapsedPaths().isEmpty());
        QVERIFY(pane.waitForDocument());
        const int row = rowOfNewLine(pane.document(), QStringLiteral("e.txt"), 40);
        QCOMPARE(pane.state().focusedDocumentRange(), (RowRange{row, row}));
        QCOMPARE(pane.state().scrollRequest()->line, row - 3);
    }

    void commentsArePerBranchAndSurviveARestart()
    {
        // This test switches branches and commits, so it uses its own repository and leaves the
        // shared one as the other tests expect it.
        ScratchRepository repository;
        makeReview(repository);
        const QString folder = repository.path();
        {
            Pane pane;
            QVERIFY(pane.load(folder));
            // Comments are stored under the folder and the branch name joined by "#", which is
            // what keeps the branches apart.
            QCOMPARE(pane.view->commenting().persistenceID(), folder + QStringLiteral("#feature"));
            addComment(pane.view->comments(), QStringLiteral("a.txt"), 10, QStringLiteral("On feature"));
        }
        // The pane is gone, but its comment may still be waiting to be written. It is flushed
        // before the next panes read the storage.
        ReviewCommentsController::flushPendingSaves();

        repository.switchBranch(QStringLiteral("other"));
        repository.writeFile(QStringLiteral("a.txt"), "other\n");
        repository.commitAll(QStringLiteral("other"));
        {
            Pane pane;
            QVERIFY(pane.load(folder));
            QCOMPARE(pane.view->commenting().persistenceID(), folder + QStringLiteral("#other"));
            QVERIFY(pane.view->comments().comments().isEmpty());
            // While a change tree loads, the comments of the branch stay attached.
            pane.view->setChangeTree(folder, ChangeTree::loading());
            // A tree that is still loading does not name a branch yet, so the previous identity
            // stays until the new one is known.
            QCOMPARE(pane.view->commenting().persistenceID(), folder + QStringLiteral("#other"));
        }

        repository.switchBranch(QStringLiteral("feature"), false);
        Pane pane;
        QVERIFY(pane.load(folder));
        // No pane from the first visit is left, so this comment can only come from storage, and
        // the visit to the other branch has not touched it.
        QCOMPARE(pane.view->comments().comments().size(), 1);
        QCOMPARE(pane.view->comments().comments().first().body, QStringLiteral("On feature"));
        QTRY_COMPARE(pane.main()->overlays()->commentMarkers().size(), 1);
    }

    void placeholdersFollowTheChangeTree()
    {
        QTemporaryDir plain;
        Pane pane;
        QCOMPARE(pane.view->placeholder()->mode(), PlaceholderView::Mode::empty);
        pane.view->setChangeTree(plain.path(), ChangeTree::loading());
        QCOMPARE(pane.view->placeholder()->mode(), PlaceholderView::Mode::loading);
        pane.view->setChangeTree(plain.path(),
                                 ChangeTree::notRepository(QStringLiteral("Not a Git repository.")));
        QCOMPARE(pane.view->placeholder()->text(), QStringLiteral("Not a Git repository."));
        QVERIFY(pane.view->placeholder()->isVisible());
        QVERIFY(!pane.view->codeArea()->isVisible());
        QCOMPARE(pane.view->commenting().persistenceID(),
                 QFileInfo(plain.path()).canonicalFilePath() + QStringLiteral("#no-git"));
    }

    void findBarOpensWithCtrlFAndSearchesTheMainView()
    {
        Pane pane;
        QVERIFY(pane.load(m_repository.path()));
        pane.view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(pane.view.get()));
        CodeFindBar *bar = pane.view->findOverlay()->findBar();
        QVERIFY(!bar->isVisible());
        QTest::keyClick(pane.main()->textArea(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(bar->field()));
        QTest::keyClicks(bar->field(), QStringLiteral("changed near"));
        QTRY_COMPARE(pane.view->findOverlay()->find().matchCount, 10);
        QCOMPARE(bar->countLabelView()->text(), QStringLiteral("1/10"));
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!pane.view->findOverlay()->find().isActive);
        QTRY_VERIFY(!bar->isVisible());
    }

    // The bar floats below the sticky header bar: the "Reviewed" box of the file being read
    // stays in reach while searching, whatever the layout, the size and the font.
    void findBarLeavesTheReviewedBoxFree_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("fontSize");
        QTest::newRow("unified") << DiffLayoutMode::unified << QSize(1600, 1000) << 13.0;
        QTest::newRow("split") << DiffLayoutMode::split << QSize(1600, 1000) << 13.0;
        QTest::newRow("split, small window") << DiffLayoutMode::split << QSize(1100, 600) << 13.0;
        QTest::newRow("unified, large font") << DiffLayoutMode::unified << QSize(1100, 600) << 20.0;
        QTest::newRow("split, small font") << DiffLayoutMode::split << QSize(1100, 600) << 10.0;
    }

    void findBarLeavesTheReviewedBoxFree()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QSize, size);
        QFETCH(qreal, fontSize);
        Pane pane(layout, size);
        pane.view->setFontSize(fontSize);
        QVERIFY(pane.load(m_repository.path()));
        pane.view->findOverlay()->open();
        CodeFindBar *bar = pane.view->findOverlay()->findBar();
        // A long query widens the bar.
        QTest::keyClicks(bar->field(), QStringLiteral("changed near the top of the file"));
        QTRY_VERIFY(bar->isVisible());
        const QRect barRect(bar->mapTo(pane.view.get(), QPoint(0, 0)), bar->size());
        QVERIFY(barRect.width() > CodeFindBar::narrowestWidth);
        QVERIFY(pane.view->rect().contains(barRect));
        int boxes = 0;
        for (const Side side : bothSides) {
            CodeTextView *view = pane.view->codeArea()->view(side);
            for (const QCheckBox *box : view->findChildren<QCheckBox *>()) {
                if (!box->objectName().startsWith(QStringLiteral("reviewed-checkbox-"))
                    || !box->isVisibleTo(view))
                    continue;
                ++boxes;
                const QRect boxRect(box->mapTo(pane.view.get(), QPoint(0, 0)), box->size());
                QVERIFY2(!boxRect.intersects(barRect), qPrintable(box->objectName()));
            }
        }
        QVERIFY(boxes >= (layout == DiffLayoutMode::split ? 2 : 1));
    }

    // In the split layout the search reads both columns row by row: deleted lines are found in
    // the old version's column, and a line on both sides counts twice, as it shows twice.
    void findSearchesBothColumns_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("firstOnTheLeft");
        QTest::newRow("unified: a deleted line") << DiffLayoutMode::unified << "b.txt line 10" << 1 << false;
        QTest::newRow("split: a deleted line") << DiffLayoutMode::split << "b.txt line 10" << 1 << true;
        QTest::newRow("split: added lines") << DiffLayoutMode::split << "changed near the top" << 5 << false;
        QTest::newRow("unified: an unchanged line")
            << DiffLayoutMode::unified << "b.txt line 9" << 1 << false;
        QTest::newRow("split: an unchanged line") << DiffLayoutMode::split << "b.txt line 9" << 2 << true;
    }

    void findSearchesBothColumns()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(QString, query);
        QFETCH(int, count);
        QFETCH(bool, firstOnTheLeft);
        Pane pane(layout);
        QVERIFY(pane.load(m_repository.path()));
        pane.view->findOverlay()->open();
        CodeFindBar *bar = pane.view->findOverlay()->findBar();
        QTest::keyClicks(bar->field(), query);
        QTRY_COMPARE(pane.view->findOverlay()->find().matchCount, count);
        QCOMPARE(bar->countLabelView()->text(), QStringLiteral("1/%1").arg(count));
        QTRY_VERIFY(showsActiveMatch(pane));
        QCOMPARE(activeMatch(pane)->first, firstOnTheLeft ? Side::left : Side::right);
        // Every match is painted where it is, and stepping goes through them all.
        int painted = 0;
        for (const Side side : bothSides)
            painted += int(pane.view->codeArea()->view(side)->textArea()->highlights().size());
        QCOMPARE(painted, count);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_COMPARE(bar->countLabelView()->text(),
                     QStringLiteral("%1/%2").arg(std::min(2, count)).arg(count));
        QTRY_VERIFY(showsActiveMatch(pane));
    }

    // A layout switch searches the new layout's columns again; stepping then brings the match the
    // search found back, though the reader scrolled away.
    void findGoesOnAfterALayoutSwitch_data()
    {
        QTest::addColumn<DiffLayoutMode>("from");
        QTest::addColumn<DiffLayoutMode>("to");
        QTest::newRow("unified to split") << DiffLayoutMode::unified << DiffLayoutMode::split;
        QTest::newRow("split to unified") << DiffLayoutMode::split << DiffLayoutMode::unified;
    }

    void findGoesOnAfterALayoutSwitch()
    {
        QFETCH(DiffLayoutMode, from);
        QFETCH(DiffLayoutMode, to);
        Pane pane(from);
        QVERIFY(pane.load(m_repository.path()));
        pane.view->findOverlay()->open();
        CodeFindBar *bar = pane.view->findOverlay()->findBar();
        // One match, a deleted line: in the old version's column of the split layout.
        QTest::keyClicks(bar->field(), QStringLiteral("d.txt line 40"));
        QTRY_COMPARE(pane.view->findOverlay()->find().matchCount, 1);
        QTRY_VERIFY(showsActiveMatch(pane));

        pane.view->setDiffLayout(to);
        QTRY_VERIFY(pane.state().document()->layout == to);
        QVERIFY(pane.waitForDocument());
        QTRY_VERIFY(!pane.main()->finder()->isSearching());
        QTRY_COMPARE(pane.view->findOverlay()->find().matchCount, 1);
        QVERIFY(activeMatch(pane));
        QCOMPARE(activeMatch(pane)->first, to == DiffLayoutMode::split ? Side::left : Side::right);
        pane.main()->textArea()->verticalScrollBar()->setValue(0);
        QVERIFY(!showsActiveMatch(pane));
        QTest::keyClick(bar->field(), Qt::Key_Return);
        QTRY_VERIFY(showsActiveMatch(pane));
        QCOMPARE(bar->countLabelView()->text(), QStringLiteral("1/1"));
    }

    void commentsPaneWidths()
    {
        // Nothing is loaded, since only the window's layout matters. At 1600 pixels there is room
        // for the preferred 400, which lies between the limits of 280 and 640.
        Pane pane(DiffLayoutMode::unified, QSize(1600, 500));
        pane.view->setShowCommentsPanel(true);
        QTRY_VERIFY(pane.view->commentsPane()->isVisible());
        QTRY_COMPARE(pane.view->commentsPane()->width(), 400);
        QCOMPARE(pane.view->commentsPane()->minimumWidth(), 280);
        QCOMPARE(pane.view->commentsPane()->maximumWidth(), 640);
    }

private:
    // Filled once in initTestCase and shared, so tests must leave its branches and files alone.
    ScratchRepository m_repository;
};

// Supplies a main function with a QApplication, which the widgets need. The generated moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestContentPaneView)
#include "tst_contentpaneview.moc"
