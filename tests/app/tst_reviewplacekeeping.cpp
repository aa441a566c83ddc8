// The reader never loses their place in the review pane: ticking a file's "Reviewed" box leaves
// its header bar under the pointer, a layout switch keeps the line the reader was on at the same
// height, a font change keeps the place however far the selected comment is, and a new scope
// opens at its first file or where the reader last was in it.
#include "background/viewstatesavequeue.h"
#include "codeview/coderenderer.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "comments/reviewcommentscontroller.h"
#include "review/loading/viewstatesaver.h"
#include "reviewwindowharness.h"
#include "teststorage.h"

#include <QCheckBox>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReviewWindowHarness;
using Kind = SideBySideDocument::RowKind;

namespace {

const QString firstFile = QStringLiteral("a.txt");
const QString longFile = QStringLiteral("long.txt");
const QString lastFile = QStringLiteral("z.txt");

QByteArray joined(const QStringList &lines)
{
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QStringList numbered(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("%1 line %2").arg(prefix).arg(i));
    return lines;
}

/// Three files on "main". The branch's first commit changes line 10 of a.txt and, in long.txt
/// (200 lines), deletes lines 50–52 and adds three lines after line 100; its second commit
/// changes line 150 of long.txt and line 30 of z.txt. In the new long.txt the added lines are
/// 98–100, and line 120 is the old line 120.
void makeLongReview(ScratchRepository &repository)
{
    repository.writeFile(firstFile, joined(numbered(QStringLiteral("a"), 60)));
    repository.writeFile(longFile, joined(numbered(QStringLiteral("long"), 200)));
    repository.writeFile(lastFile, joined(numbered(QStringLiteral("z"), 60)));
    repository.commitAll(QStringLiteral("base"));
    repository.switchBranch(QStringLiteral("feature"));
    QStringList a = numbered(QStringLiteral("a"), 60);
    a[9] = QStringLiteral("a changed");
    repository.writeFile(firstFile, joined(a));
    QStringList longLines = numbered(QStringLiteral("long"), 200);
    longLines.insert(100, QStringLiteral("added one"));
    longLines.insert(101, QStringLiteral("added two"));
    longLines.insert(102, QStringLiteral("added three"));
    longLines.remove(49, 3);
    repository.writeFile(longFile, joined(longLines));
    repository.commitAll(QStringLiteral("Drop three lines, add three"));
    longLines[149] = QStringLiteral("long changed");
    repository.writeFile(longFile, joined(longLines));
    QStringList z = numbered(QStringLiteral("z"), 60);
    z[29] = QStringLiteral("z changed");
    repository.writeFile(lastFile, joined(z));
    repository.commitAll(QStringLiteral("Change one line each"));
}

/// A line of a file: of its new version, or of its old one (a deleted line).
struct FileLine {
    bool old = false;
    int line = 0;
};

/// Whether the row of the document shows the line: the new-version line, or the old line as a
/// deletion (in the old-version column of the split layout).
bool shows(const SideBySideDocument &document, int row, FileLine line)
{
    if (row < 1 || row > document.rowCount())
        return false;
    if (!line.old)
        return document.column(Side::right).fileLines.at(row - 1) == line.line;
    const bool split = document.layout == DiffLayoutMode::split;
    const Kind kind = document.column(split ? Side::left : Side::right).kinds.at(row - 1);
    return kind == Kind::deletion && document.column(Side::left).fileLines.at(row - 1) == line.line;
}

/// The row of the file's section showing the line.
int rowShowing(const SideBySideDocument &document, const QString &path, FileLine line)
{
    const auto section = document.sectionForPath(path);
    for (int row = section->headerLine; row <= section->endLine; ++row) {
        if (shows(document, row, line))
            return row;
    }
    return 0;
}

/// Scrolls the main view so that the row is `offset` rows below the first visible one, as the
/// reader's wheel would, and waits until the pane has heard of it.
bool scrollRowTo(const Pane &pane, int row, int offset)
{
    pane.main()->textArea()->verticalScrollBar()->setValue(row - 1 - offset);
    return pane.waitForTopRow(row - offset);
}

/// The header bar of the file shown in the main view, if it is in view.
DiffSectionHeaderBar *shownBar(const Pane &pane, const QString &path)
{
    for (DiffSectionHeaderBar *bar : pane.main()->findChildren<DiffSectionHeaderBar *>()) {
        if (bar->isVisible() && bar->model().path == path)
            return bar;
    }
    return nullptr;
}

/// Where the bar is on the screen.
int screenY(QWidget *widget)
{
    return widget->mapToGlobal(QPoint(0, 0)).y();
}

void addComment(ReviewCommentsController &comments, const QString &path, int line)
{
    comments.beginDraft(CommentDraft{path, ReviewComment::Origin::diff, line, line, QStringLiteral("code")});
    comments.setDraftText(QStringLiteral("Far away"));
    QVERIFY(comments.commitDraft());
}

} // namespace

Q_DECLARE_METATYPE(FileLine)

class TestReviewPlaceKeeping : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(TestStorage::isolate());
        makeLongReview(m_repository);
    }

    void cleanup()
    {
        ViewStateSaveQueue::waitForPendingSaves();
        ReviewCommentsController::flushPendingSaves();
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).removeRecursively();
    }

    void reviewedBoxKeepsItsHeaderUnderThePointer_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<bool>("expands");      // the file starts collapsed and the tick expands it
        QTest::addColumn<int>("topRow");        // the first visible row, from the file's header row
        QTest::addColumn<bool>("commentBelow"); // a comment in the next file is selected
        QTest::addColumn<bool>("inBackground"); // the rows rebuilt on a worker, as a long review's are
        // In view: the header's own rows are on screen. Pinned: the file's header row has scrolled
        // above the top, and its bar stays there over the file's rows (one row in, for a
        // collapsed file, which has no more).
        for (const DiffLayoutMode layout : {DiffLayoutMode::unified, DiffLayoutMode::split}) {
            const char *name = layout == DiffLayoutMode::split ? "split" : "unified";
            QTest::addRow("%s, collapse in view", name) << layout << false << -6 << false << false;
            QTest::addRow("%s, collapse pinned", name) << layout << false << 20 << false << false;
            QTest::addRow("%s, expand in view", name) << layout << true << -6 << false << false;
            QTest::addRow("%s, expand pinned", name) << layout << true << 1 << false << false;
        }
        // The selected comment's rows move with the file's: it is not brought into view.
        QTest::addRow("unified, collapse in view, comment below")
            << DiffLayoutMode::unified << false << -6 << true << false;
        QTest::addRow("split, expand pinned, comment below")
            << DiffLayoutMode::split << true << 1 << true << false;
        QTest::addRow("unified, collapse in view, in the background")
            << DiffLayoutMode::unified << false << -6 << false << true;
        QTest::addRow("split, expand in view, in the background")
            << DiffLayoutMode::split << true << -6 << true << true;
    }

    void reviewedBoxKeepsItsHeaderUnderThePointer()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(bool, expands);
        QFETCH(int, topRow);
        QFETCH(bool, commentBelow);
        QFETCH(bool, inBackground);
        Pane pane(layout);
        pane.view->documents().setBackgroundRebuildRows(inBackground ? 0 : std::numeric_limits<int>::max());
        QVERIFY(pane.load(m_repository.path()));
        if (commentBelow) {
            addComment(pane.view->comments(), lastFile, 30);
            pane.view->commenting().jumpTo(pane.view->comments().comments().first());
        }
        if (expands) {
            emit pane.main()->sectionToggled(longFile);
            QTRY_VERIFY(!pane.view->documents().isRebuilding());
            QVERIFY(pane.waitForDocument());
            QVERIFY(pane.document().sectionForPath(longFile)->isCollapsed);
        }
        const int header = pane.headerOf(longFile);
        QVERIFY(scrollRowTo(pane, header, -topRow));
        QTRY_VERIFY(shownBar(pane, longFile));
        DiffSectionHeaderBar *bar = shownBar(pane, longFile);
        const int before = screenY(bar);
        if (topRow > 0) // the bar is pinned near the top of the view
            QVERIFY(before - screenY(pane.main()->textArea()) < 2 * pane.main()->textArea()->rowHeight());

        QCheckBox *box = bar->reviewedCheckBox();
        QCOMPARE(box->isChecked(), expands);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QTRY_VERIFY(!pane.view->documents().isRebuilding());
        QVERIFY(pane.waitForDocument());
        QCOMPARE(pane.document().sectionForPath(longFile)->isCollapsed, !expands);
        if (commentBelow)
            QCOMPARE(pane.state().focusedDocumentRange()->first,
                     rowShowing(pane.document(), lastFile, {false, 30}));
        // Within a pixel or two: a bar pushed up by the next file's bar comes to rest at the top.
        const auto inPlace = [&] {
            DiffSectionHeaderBar *after = shownBar(pane, longFile);
            return after && std::abs(screenY(after) - before) <= 2;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            inPlace(),
            qPrintable(QStringLiteral("the bar moved from %1 to %2")
                           .arg(before)
                           .arg(shownBar(pane, longFile) ? screenY(shownBar(pane, longFile)) : -1)),
            2000);
    }

    void layoutSwitchKeepsTheReadersLine_data()
    {
        QTest::addColumn<DiffLayoutMode>("from");
        QTest::addColumn<FileLine>("line");
        QTest::newRow("unified to split, context line") << DiffLayoutMode::unified << FileLine{false, 120};
        QTest::newRow("unified to split, added line") << DiffLayoutMode::unified << FileLine{false, 99};
        QTest::newRow("unified to split, deleted line") << DiffLayoutMode::unified << FileLine{true, 51};
        QTest::newRow("unified to split, changed line, old version")
            << DiffLayoutMode::unified << FileLine{true, 150};
        QTest::newRow("unified to split, changed line, new version")
            << DiffLayoutMode::unified << FileLine{false, 150};
        QTest::newRow("split to unified, context line") << DiffLayoutMode::split << FileLine{false, 120};
        QTest::newRow("split to unified, added line") << DiffLayoutMode::split << FileLine{false, 99};
        // A deleted line faces filler rows in the split layout: the unified one shows it alone.
        QTest::newRow("split to unified, deleted line") << DiffLayoutMode::split << FileLine{true, 51};
        QTest::newRow("split to unified, changed line") << DiffLayoutMode::split << FileLine{false, 150};
    }

    void layoutSwitchKeepsTheReadersLine()
    {
        QFETCH(DiffLayoutMode, from);
        QFETCH(FileLine, line);
        Pane pane(from);
        QVERIFY(pane.load(m_repository.path()));
        // The reader's line is the first one below the file's sticky header bar, which covers the
        // two rows at the top.
        const int offset = SideBySideDocument::headerRowCount;
        const int row = rowShowing(pane.document(), longFile, line);
        QVERIFY(row > pane.headerOf(longFile) + 20);
        QVERIFY(scrollRowTo(pane, row, offset));

        const DiffLayoutMode to =
            from == DiffLayoutMode::split ? DiffLayoutMode::unified : DiffLayoutMode::split;
        pane.view->setDiffLayout(to);
        QVERIFY(pane.waitForDocument());
        QCOMPARE(pane.document().layout, to);
        const auto atTheSameHeight = [&] {
            return shows(pane.document(), firstVisibleRow(pane.main()) + offset, line);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(atTheSameHeight(),
                                  qPrintable(QStringLiteral("row %1 is at the top, line at row %2")
                                                 .arg(firstVisibleRow(pane.main()))
                                                 .arg(rowShowing(pane.document(), longFile, line))),
                                  2000);
        QCOMPARE(pane.state().topDocumentLine(), firstVisibleRow(pane.main()));
        if (to == DiffLayoutMode::split) // the old version's column scrolled with it
            QCOMPARE(firstVisibleRow(pane.view->codeArea()->view(Side::left)), firstVisibleRow(pane.main()));
    }

    void fontChangeKeepsThePlace_data()
    {
        QTest::addColumn<DiffLayoutMode>("layout");
        QTest::addColumn<qreal>("fontSize");
        QTest::newRow("unified, larger") << DiffLayoutMode::unified << qreal(17);
        QTest::newRow("unified, smaller") << DiffLayoutMode::unified << qreal(10);
        QTest::newRow("split, larger") << DiffLayoutMode::split << qreal(17);
    }

    void fontChangeKeepsThePlace()
    {
        QFETCH(DiffLayoutMode, layout);
        QFETCH(qreal, fontSize);
        Pane pane(layout);
        QVERIFY(pane.load(m_repository.path()));
        ReviewCommentsController &comments = pane.view->comments();
        addComment(comments, lastFile, 30);
        pane.view->commenting().jumpTo(comments.comments().first());
        const int commentRow = pane.state().focusedDocumentRange()->first;
        QVERIFY(commentRow > pane.headerOf(lastFile));
        // The reader goes back to the first file, far above the selected comment.
        const int top = pane.headerOf(firstFile) + 20;
        QVERIFY(scrollRowTo(pane, top, 0));

        pane.view->setFontSize(fontSize);
        QTRY_COMPARE(pane.main()->renderer()->currentRequest()->fontSize, fontSize);
        QCOMPARE(firstVisibleRow(pane.main()), top);
        // A redraw after the change (the comment's styling, say) keeps it too.
        QTRY_VERIFY_WITH_TIMEOUT(pane.main()->renderer()->isFullyStyled(), 20'000);
        QCOMPARE(firstVisibleRow(pane.main()), top);
        QCOMPARE(pane.state().topDocumentLine(), top);
        QCOMPARE(pane.state().focusedDocumentRange()->first, commentRow);

        // A comment chosen now is brought into view.
        pane.view->commenting().jumpTo(comments.comments().first());
        QTRY_VERIFY(firstVisibleRow(pane.main()) > pane.headerOf(lastFile) - 10);
    }

    void newScopeOpensAtItsFirstFileOrItsLastPlace_data()
    {
        QTest::addColumn<QString>("focus"); // what highlights rows of the document when the scope changes
        QTest::newRow("nothing highlighted") << QString();
        QTest::newRow("a selected comment") << QStringLiteral("comment");
        QTest::newRow("a draft") << QStringLiteral("draft");
    }

    void newScopeOpensAtItsFirstFileOrItsLastPlace()
    {
        QFETCH(QString, focus);
        QTemporaryDir settingsFolder;
        QSettings settings(settingsFolder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        AppState app(m_repository.path(), AppState::ConfigurationStore::standard(settings));
        Pane pane;
        pane.follow(app);
        const auto select = [&](const GitDiffScope &scope) {
            app.select(scope);
            return pane.waitForScope(app, scope);
        };
        QVERIFY(select(GitDiffScope::branch()));
        QTRY_COMPARE_WITH_TIMEOUT(app.commits().size(), 2, 20'000);
        // The first commit: long.txt's deletions and additions, and a.txt.
        const GitDiffScope commit = GitDiffScope::commit(app.commits().at(1).sha);

        // Something highlighted on the line the reader is on, in the middle of long.txt, a line
        // that the commit shows too.
        ReviewCommentsController &comments = pane.view->comments();
        const int line = 120;
        const int lineRow = rowShowing(pane.document(), longFile, {false, line});
        if (focus == QLatin1String("comment")) {
            addComment(comments, longFile, line);
            pane.view->commenting().jumpTo(comments.comments().first());
        }
        const int branchTop = lineRow - 3;
        QVERIFY(scrollRowTo(pane, branchTop, 0));
        if (focus == QLatin1String("draft")) {
            selectRows(pane.main(), lineRow, lineRow);
            QTRY_VERIFY(pane.state().lastPrimarySelection());
            pane.view->commenting().beginCommentFromKeyboard();
            QVERIFY(comments.draft());
        }
        QVERIFY(bool(pane.state().focusedDocumentRange()) == !focus.isEmpty());

        // A commit never looked at opens at its first file.
        QVERIFY(select(commit));
        QVERIFY(pane.waitForTopRow(1));
        QCOMPARE(firstVisibleRow(pane.main()), 1);
        if (!focus.isEmpty()) // the highlight is on the line's rows in the commit's document
            QCOMPARE(pane.state().focusedDocumentRange()->first,
                     rowShowing(pane.document(), longFile, {false, line}));

        // The reader moves on in the commit and comes back to the branch, then to the commit:
        // each opens where it was left.
        const int commitTop = pane.headerOf(longFile) + 30;
        QVERIFY(scrollRowTo(pane, commitTop, 0));
        QVERIFY(select(GitDiffScope::branch()));
        QVERIFY(pane.waitForTopRow(branchTop));
        QCOMPARE(firstVisibleRow(pane.main()), branchTop);
        QVERIFY(select(commit));
        QVERIFY(pane.waitForTopRow(commitTop));
        QCOMPARE(firstVisibleRow(pane.main()), commitTop);
    }

private:
    ScratchRepository m_repository;
};

QTEST_MAIN(TestReviewPlaceKeeping)
#include "tst_reviewplacekeeping.moc"
