// The review pane's gaps between hunks: opening them from a loaded review, comments on the lines
// they show, and the expansions kept across a refresh and a restart.
#include "background/viewstatesavequeue.h"
#include "changesetfixtures.h"
#include "codeview/codetextarea.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/overlays/diffgapbar.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "codeviewharness.h"
#include "review/comments/documentcomments.h"
#include "review/loading/documentcontroller.h"
#include "review/panepresentation.h"
#include "review/panestate.h"
#include "scratchrepository.h"
#include "shell/appstate.h"
#include "teststorage.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

using ChangeTree = AppState::ChangeTreeState;
using LoadKind = PaneState::LoadState::Kind;
using ContextExpansions::Direction;

// Numbers start at 1 and each line ends in a newline, so the text of line n is "line n" and a
// comment or an assertion can work out a line's content from its number alone.
QByteArray numberedLines(int count)
{
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "line " + QByteArray::number(i) + '\n';
    return text;
}

// long.txt: 700 lines changed at 10, 250, 490 and 690, so git's 80 lines of context leave three
// gaps: 91–169, 331–409 and 571–609. other.txt: one change.
void makeReview(ScratchRepository &repository)
{
    // The base commit holds the untouched numbering and the feature branch holds the edits, so the
    // change set is the difference between the two branches. The edits keep the line count at 700,
    // which gives an unchanged line the same number on both sides.
    repository.writeFile("long.txt", numberedLines(700));
    repository.writeFile("other.txt", "one\n");
    repository.commitAll("base");
    repository.switchBranch("feature");
    QByteArray text = numberedLines(700);
    for (const int line : {10, 250, 490, 690})
        text.replace("\nline " + QByteArray::number(line) + '\n',
                     "\nchanged " + QByteArray::number(line) + '\n');
    repository.writeFile("long.txt", text);
    repository.writeFile("other.txt", "two\n");
    repository.commitAll("change");
}

// The quoted text is what numberedLines() puts on that line, so the comment fits the file only
// when the line is one that makeReview() left unchanged.
ReviewComment commentOn(qint64 line)
{
    ReviewComment comment;
    comment.id = QUuid::createUuid();
    comment.filePath = QStringLiteral("long.txt");
    comment.startLine = line;
    comment.endLine = line;
    comment.codeText = QStringLiteral("line %1").arg(line);
    comment.body = QStringLiteral("note");
    return comment;
}

// The new-file lines of long.txt's rows, and its gaps' hidden counts, as "1-90 |79| 170-330 …".
QString shownLines(const SideBySideDocument &document)
{
    // The section is used without a check, so long.txt must be in the document. Load the review
    // first.
    const auto section = document.sectionForPath(QStringLiteral("long.txt"));
    QStringList parts;
    int first = 0;
    int last = 0;
    // Ends the current run of consecutive lines. A first of 0 means that no run is open, so
    // closing twice, or right after a gap, adds nothing.
    const auto close = [&] {
        if (first > 0)
            parts << QStringLiteral("%1-%2").arg(first).arg(last);
        first = 0;
    };
    // Rows count from 1 while fileLines is indexed from 0, hence the row - 1 below. The scan
    // begins two rows after the section's header row.
    for (int row = section->headerLine + 2; row <= section->endLine; ++row) {
        if (const auto gap = document.gapAt(row)) {
            close();
            parts << QStringLiteral("|%1|").arg(gap->hiddenLineCount);
            continue;
        }
        // A row with no new-file line, such as a removed line in the unified layout, is skipped
        // without ending the run: 9, removed, 10 still reads as one range.
        const std::optional<int> line = document.column(Side::right).fileLines.at(row - 1);
        if (!line)
            continue;
        if (first > 0 && *line == last + 1) {
            last = *line;
            continue;
        }
        // The number jumped without a gap row, or a gap has just ended the last run. A jump alone
        // would show as two ranges side by side with no |n| between them, so lost lines can't pass
        // unnoticed.
        close();
        first = last = *line;
    }
    close();
    return parts.join(u' ');
}

// The controller works on the state by reference, so the state is declared first: it is built
// before the controller and destroyed after it.
struct Review {
    PaneState state;
    DocumentController controller{state};

    bool load(const QString &root, const GitChangeContext &context)
    {
        controller.setChangeTree(root, ChangeTree::loaded(context));
        // Having a document is not enough. Gaps can't be opened while entry texts are pending, so
        // this waits for those too and returns false after 20 seconds.
        return QTest::qWaitFor(
            [this] { return state.loadState().kind == LoadKind::document && !state.entryTextsPending(); },
            20'000);
    }
    const SideBySideDocument &document() const { return *state.document(); }
    // The break row of the gap before the hunk.
    int gapRow(int hunk) const
    {
        // Hunks count from 0, so hunk 1 of long.txt has the gap 91–169 before it. Fully opened
        // gaps stay in the list with a hidden count of 0 and are passed over. The result is -1
        // when no gap is left to open there.
        for (const SideBySideDocument::Gap &gap : document().gaps) {
            if (gap.hunk == hunk && gap.hiddenLineCount > 0)
                return gap.row;
        }
        return -1;
    }
};

} // namespace

// Qt Test runs a test slot once for each row its _data slot adds, and cleanup() after each run.
// The bar tests use widgets alone, while the last two tests load a real scratch repository through
// the controller.
class TestContextGaps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Both isolations come before any test makes a repository or saves view state, so the
        // user's own git settings and stored data don't take part.
        ScratchRepository::isolateGitConfiguration();
        QVERIFY(TestStorage::isolate());
    }
    // Saves finish in the background. Waiting here keeps a late write from one test out of the
    // next.
    void cleanup() { ViewStateSaveQueue::waitForPendingSaves(); }

    void gapBarOpensByClickKeyAndButtons_data();
    void gapBarOpensByClickKeyAndButtons();
    void headerMenuShowsTheWholeFile();
    void returnOnAGapRowOpensIt_data();
    void returnOnAGapRowOpensIt();
    void gapsOpen_data();
    void gapsOpen();
    void expansionsOutliveARefreshAndARestart();
};

void TestContextGaps::gapBarOpensByClickKeyAndButtons_data()
{
    QTest::addColumn<int>("hidden");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("direction"); // -1: nothing asked for
    QTest::addColumn<QString>("text");

    // The two hidden counts lie on either side of ContextExpansions::step, which is 20 going by
    // the gap that shrinks from 79 to 59 in gapsOpen(). So 42 lines offer the step buttons and 1
    // line doesn't.
    QTest::newRow("click") << 42 << "click" << int(Direction::whole) << "42 unchanged lines";
    QTest::newRow("Return") << 42 << "return" << int(Direction::whole) << "42 unchanged lines";
    QTest::newRow("show below the hunk above")
        << 42 << "down" << int(Direction::fromTop) << "42 unchanged lines";
    QTest::newRow("show above the hunk below")
        << 42 << "up" << int(Direction::fromBottom) << "42 unchanged lines";
    QTest::newRow("one line: no steps") << 1 << "return" << int(Direction::whole) << "1 unchanged line";
    QTest::newRow("texts still loading") << 42 << "click" << -1 << "42 unchanged lines";
}

void TestContextGaps::gapBarOpensByClickKeyAndButtons()
{
    QFETCH(int, hidden);
    QFETCH(QString, action);
    QFETCH(int, direction);
    QFETCH(QString, text);

    DiffGapBar bar;
    // The row's -1 stands for a gap that can't be opened yet, so it also sets canOpen to false.
    bar.setModel(DiffGapModel{.row = 7, .hiddenLineCount = hidden, .canOpen = direction >= 0});
    bar.resize(600, 22);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.text(), text);
    // Stepping makes sense only when a step leaves something hidden. With a step or less to show,
    // opening the whole gap does the same.
    const bool steps = direction >= 0 && hidden > ContextExpansions::step;
    QCOMPARE(bar.downButton()->isVisible(), steps);
    QCOMPARE(bar.upButton()->isVisible(), steps);

    QSignalSpy asked(&bar, &DiffGapBar::openRequested);
    if (action == "click") {
        QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(400, 10));
    } else if (action == "return") {
        bar.setFocus();
        QTest::keyClick(&bar, Qt::Key_Return);
    } else {
        (action == "down" ? bar.downButton() : bar.upButton())->click();
    }
    // Leaves before the signal's arguments are read, since the spy's list is empty here.
    if (direction < 0) {
        QCOMPARE(asked.count(), 0);
        return;
    }
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().at(0).value<Direction>(), Direction(direction));
}

void TestContextGaps::headerMenuShowsTheWholeFile()
{
    DiffSectionHeaderBar bar;
    bar.setModel(
        DiffSectionHeaderModel{.path = QStringLiteral("long.txt"), .fileName = QStringLiteral("long.txt")});
    bar.resize(700, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The model leaves canShowWholeFile out, and the action still works below, so a file can be
    // shown whole unless the model says otherwise.
    QVERIFY(bar.menuButton()->isVisible());
    QCOMPARE(bar.menuButton()->menu()->actions().first(), bar.wholeFileAction());
    QCOMPARE(bar.wholeFileAction()->text(), QStringLiteral("Show Whole File"));
    QSignalSpy asked(&bar, &DiffSectionHeaderBar::wholeFileRequested);
    QSignalSpy toggled(&bar, &DiffSectionHeaderBar::toggled);
    bar.wholeFileAction()->trigger();
    QCOMPARE(asked.count(), 1);
    // The argument is the state asked for, not the present one: true for the whole file, false for
    // the patch.
    QCOMPARE(asked.first().at(0).toBool(), true);
    QCOMPARE(toggled.count(), 0); // the file is not collapsed by it

    // Shown whole, the item is checked and asks for the patch only; a message has no lines.
    bar.setModel(DiffSectionHeaderModel{
        .path = QStringLiteral("long.txt"), .fileName = QStringLiteral("long.txt"), .showsWholeFile = true});
    QVERIFY(bar.wholeFileAction()->isChecked());
    bar.wholeFileAction()->trigger();
    QCOMPARE(asked.last().at(0).toBool(), false);
    bar.setModel(DiffSectionHeaderModel{.path = QStringLiteral("long.txt"),
                                        .fileName = QStringLiteral("long.txt"),
                                        .canShowWholeFile = false});
    QVERIFY(!bar.wholeFileAction()->isEnabled());
}

void TestContextGaps::returnOnAGapRowOpensIt_data()
{
    QTest::addColumn<int>("caretRow");
    QTest::addColumn<bool>("canOpen");
    QTest::addColumn<bool>("opens");
    // The harness text below has five rows, and row 3 is the dotted one that stands for the gap.
    QTest::newRow("on the gap") << 3 << true << true;
    QTest::newRow("on another row") << 2 << true << false;
    QTest::newRow("on a gap still loading") << 3 << false << false;
}

void TestContextGaps::returnOnAGapRowOpensIt()
{
    QFETCH(int, caretRow);
    QFETCH(bool, canOpen);
    QFETCH(bool, opens);

    CodeViewHarness harness(QStringLiteral("a\nb\n\u00B7\u00B7\u00B7\nc\nd"));
    // The gaps are part of the harness's inputs, so they are set before make() builds the view.
    harness.inputs.gaps = {DiffGapModel{.row = 3, .hiddenLineCount = 42, .canOpen = canOpen}};
    harness.make();
    // The bar lies over its row.
    DiffGapBar *bar = harness.overlays()->gapBars().value(3);
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->y(), qRound(harness.text()->rowTop(3)));
    QCOMPARE(bar->text(), QStringLiteral("42 unchanged lines"));

    QSignalSpy asked(harness.view.get(), &CodeTextView::gapOpenRequested);
    // Anchor and caret get the same offset, which places the caret without selecting anything. The
    // key then goes to the text area, not to the bar, so this covers the route through the caret's
    // row.
    const qsizetype offset = harness.rowStart(caretRow);
    harness.text()->setTextCursor({offset, offset});
    harness.text()->setFocus();
    QTest::keyClick(harness.text(), Qt::Key_Return);
    QCOMPARE(asked.count(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(asked.first().at(0).toInt(), 3);
        QCOMPARE(asked.first().at(1).value<Direction>(), Direction::whole);
    }
}

void TestContextGaps::gapsOpen_data()
{
    QTest::addColumn<int>("hunk");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("commentedLine");

    // A step from the top of 91–169 shows 91–110 and leaves 111–169, which is 59 lines. From the
    // bottom of 331–409 it shows 390–409 and leaves 331–389. Opening 571–609 whole joins its
    // neighbours into 410–700. Each commented line lies in the part that its row opens.
    QTest::newRow("first gap, from the top")
        << 1 << int(Direction::fromTop) << "1-110 |59| 170-330 |79| 410-570 |39| 610-700" << 100;
    QTest::newRow("middle gap, from the bottom")
        << 2 << int(Direction::fromBottom) << "1-90 |79| 170-330 |59| 390-570 |39| 610-700" << 395;
    QTest::newRow("last gap, whole") << 3 << int(Direction::whole) << "1-90 |79| 170-330 |79| 410-700" << 590;
}

void TestContextGaps::gapsOpen()
{
    QFETCH(int, hunk);
    QFETCH(int, direction);
    QFETCH(QString, shown);
    QFETCH(int, commentedLine);

    ScratchRepository repository;
    makeReview(repository);
    const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
    for (const DiffLayoutMode layout : {DiffLayoutMode::unified, DiffLayoutMode::split}) {
        // Each layout from a fresh state: the expansions are remembered (see below).
        ViewStateSaveQueue::waitForPendingSaves();
        QFile::remove(ChangeSetViewStateStore(repository.path(), context.branchName).fileUrl());
        Review review;
        review.controller.setLayout(layout);
        QVERIFY(review.load(repository.path(), context));
        QCOMPARE(shownLines(review.document()),
                 QStringLiteral("1-90 |79| 170-330 |79| 410-570 |39| 610-700"));
        const QList<ReviewComment> comments{commentOn(commentedLine)};
        // The commented line is still hidden, so the comment has no rows to lie on yet.
        QVERIFY(DocumentComments::rightCommentRanges(review.document(), comments).isEmpty());
        const int targets = int(review.document().changeJumpTargets().size());
        // The pane's bar says how many lines the gap hides and can open it.
        const QList<DiffGapModel> bars =
            PanePresentation::gapModels(review.document(), review.state.loadedEntries());
        // All three gaps are long.txt's, as other.txt has a single change and nothing hidden. Gap
        // n comes before hunk n, hence the index hunk - 1.
        QCOMPARE(bars.size(), 3);
        QVERIFY(bars.at(hunk - 1).canOpen);

        // The spy is made after loading, so it counts only saves that the opening causes.
        QSignalSpy saves(&review.controller.viewStateSaver(), &ViewStateSaver::saveStarted);
        review.controller.openGapAtDocumentLine(review.gapRow(hunk), Direction(direction));
        QCOMPARE(shownLines(review.document()), shown);
        // There is no wait before this check, so the save has to start within the call itself.
        QCOMPARE(saves.count(), 1); // with the view state, at once
        QCOMPARE(saves.last().at(0).value<ChangeSetViewState>().contextExpansions,
                 review.state.contextExpansions());

        // A comment on a line the gap now shows has its rows, which show that line; the changes
        // to jump to are the same.
        const QList<RowRange> ranges = DocumentComments::rightCommentRanges(review.document(), comments);
        QCOMPARE(ranges.size(), 1);
        QCOMPARE(review.document().column(Side::right).fileLines.at(ranges.first().first - 1), commentedLine);
        // The lines shown are unchanged ones, so they add no place to jump to.
        QCOMPARE(review.document().changeJumpTargets().size(), targets);

        // Another file's rows did not move their texts; a row that is no gap opens nothing.
        const ContextExpansions::Map before = review.state.contextExpansions();
        review.controller.openGapAtDocumentLine(review.document().sectionForPath("other.txt")->headerLine + 2,
                                                Direction::whole);
        QCOMPARE(review.state.contextExpansions(), before);
    }
}

void TestContextGaps::expansionsOutliveARefreshAndARestart()
{
    ScratchRepository repository;
    makeReview(repository);
    const GitChangeContext context = ChangeSetFixtures::loadContext(repository.path());
    QFile::remove(ChangeSetViewStateStore(repository.path(), context.branchName).fileUrl());
    const QString opened = QStringLiteral("1-110 |59| 170-330 |79| 410-570 |39| 610-700");
    {
        Review review;
        QVERIFY(review.load(repository.path(), context));
        review.controller.openGapAtDocumentLine(review.gapRow(1), Direction::fromTop);
        QCOMPARE(shownLines(review.document()), opened);

        // An edit elsewhere in the file: the gap stays open, with the new text.
        QByteArray text;
        QFile file(repository.filePath("long.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        text = file.readAll();
        file.close();
        text.replace("\nline 100\n", "\nline one hundred\n");
        repository.writeFile("long.txt", text);
        // Each wait() below needs a new signal after it starts, so one spy serves both refreshes.
        QSignalSpy applied(&review.controller, &DocumentController::refreshApplied);
        review.controller.refresh();
        QVERIFY(applied.wait(20'000));
        // Line 100 is a change now: the first hunk reaches down to 180 and swallows the gap; the
        // others stay as they were.
        QCOMPARE(shownLines(review.document()), QStringLiteral("1-330 |79| 410-570 |39| 610-700"));
        // The expansion is kept under 91, the gap's first line, even while no such gap exists.
        // That lets the next refresh open it again.
        QCOMPARE(review.state.contextExpansions().value("long.txt").gaps.value(91).fromTop,
                 ContextExpansions::step);

        // Back as it was: the gap again, opened as the reader left it.
        text.replace("\nline one hundred\n", "\nline 100\n");
        repository.writeFile("long.txt", text);
        review.controller.refresh();
        QVERIFY(applied.wait(20'000));
        QCOMPARE(shownLines(review.document()), opened);

        // The reader's line stays at its height while the lines above it open.
        const auto rowOfLine = [&](int line) {
            const auto section = review.document().sectionForPath(QStringLiteral("long.txt"));
            for (int row = section->headerLine; row <= section->endLine; ++row) {
                if (review.document().column(Side::right).fileLines.at(row - 1) == line)
                    return row;
            }
            return -1;
        };
        review.controller.topLineDidChange(rowOfLine(300));
        review.controller.setShowsWholeFile(QStringLiteral("long.txt"), true);
        QCOMPARE(shownLines(review.document()), QStringLiteral("1-700"));
        QCOMPARE(review.state.topDocumentLine() + 2, rowOfLine(302));
        QCOMPARE(review.state.scrollRequest()->line, rowOfLine(302));
        QVERIFY(review.document().gaps.size() >= 3); // every gap, shown whole
        // Four changes in long.txt and one in other.txt. Lines shown around them don't count.
        QCOMPARE(review.document().changeJumpTargets().size(), 5);
    }
    // The last expansion must be on disk before the second session reads it.
    ViewStateSaveQueue::waitForPendingSaves();

    Review restarted;
    QVERIFY(restarted.load(repository.path(), ChangeSetFixtures::loadContext(repository.path())));
    // Retried for a while instead of compared once, because load() waits for the document and its
    // texts and not for this particular result.
    QTRY_COMPARE(shownLines(restarted.document()), QStringLiteral("1-700"));
    restarted.controller.setShowsWholeFile(QStringLiteral("long.txt"), false);
    // Leaving the whole-file view gives the plain patch. The first gap is back at 79 hidden lines,
    // so the 20 lines opened there earlier are not restored.
    QCOMPARE(shownLines(restarted.document()), QStringLiteral("1-90 |79| 170-330 |79| 410-570 |39| 610-700"));
}

// The test class is defined in this source file, so its generated meta-object code is included
// below, after the definition it depends on.
QTEST_MAIN(TestContextGaps)
#include "tst_contextgaps.moc"
