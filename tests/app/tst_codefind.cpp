// Find in the code view and the find bar.
#include "codeviewharness.h"

#include "codeview/find/codefindbar.h"
#include "codeview/find/codefinder.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <limits>

namespace {

// Rows are numbered from 1. Odd needle rows are written "NeEdLe" and even ones "needle", so row 5
// tests ignoring case while row 50 matches a lower-case query exactly. There is no line break at
// the end, which would add an empty row.
QString rowsWithNeedles(int count, const QList<int> &needleRows)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << (needleRows.contains(i)
                     ? QStringLiteral("a %1 row")
                           .arg(i % 2 ? QStringLiteral("NeEdLe") : QStringLiteral("needle"))
                     : QStringLiteral("plain row %1").arg(i));
    return rows.join(QLatin1Char('\n'));
}

// Drives the view through its inputs, as an owner would, and keeps what it reports back. Each
// report adds one entry to results, so the length of that list tells how many searches have
// reported, and a step that searches again can be told from one that reuses the matches.
struct Harness : CodeViewHarness {
    QList<int> results;
    FindResults last;

    explicit Harness(const QString &text)
        : CodeViewHarness(text)
    {
        QObject::connect(view.get(), &CodeTextView::findResultsReady, [this](const FindResults &found) {
            results << found.matchCount;
            last = found;
        });
    }
    // A fixed size far smaller than the texts of hundreds of rows, so that a distant match can
    // only be seen after scrolling.
    void make() { CodeViewHarness::make(QSize(800, 400)); }
    // No query at all means that find is off. The index counts steps from the match where the
    // search started; it may be negative or larger than the number of matches.
    void find(const std::optional<QString> &query, int index)
    {
        inputs.findQuery = query;
        inputs.findActiveIndex = index;
        update();
    }
    /// Finds and waits until the search, if one started, is shown.
    bool findAndWait(const QString &query, int index)
    {
        find(query, index);
        // True at once when no search is running, as after a step among matches already collected;
        // false if one is still running after ten seconds.
        return QTest::qWaitFor([this] { return !view->finder()->isSearching(); }, 10'000);
    }
    /// The label the find bar shows for the last results.
    QString label(const QString &query, int index) const
    {
        // The three zero values are placeholders that withResults() fills from the last report, so
        // a report must have come before this is called.
        return CodeFindBar::countLabel(FindState{true, query, index, 0, 0, false}.withResults(last));
    }
    bool rowVisible(int row) const
    {
        // The division is cut to whole rows, so a row only partly shown at the bottom does not
        // count as visible. Rows count from 1 and top() from 0: with top() at 49, row 50 is the
        // first visible.
        const int visible = int(text()->viewport()->height() / text()->rowHeight());
        return row - 1 >= top() && row - 1 < top() + visible;
    }
    // The row of the orange (active) overlay.
    int activeRow() const
    {
        // The active match is told apart by its stronger colour, the only overlay above 0.7
        // opacity. The result is 0 when there is none, which is no row's number.
        for (const CodeTextArea::Highlight &highlight : text()->highlights())
            if (highlight.color.alphaF() > 0.7)
                return text()->lineNumber(highlight.from);
        return 0;
    }
};

} // namespace

class TestCodeFind : public QObject {
    Q_OBJECT

private slots:
    void findCountsAndSteps_data();
    void findCountsAndSteps();
    void startsAtTheTopVisibleRow_data();
    void startsAtTheTopVisibleRow();
    void singleMatchComesBackIntoView_data();
    void singleMatchComesBackIntoView();
    void findCapsAt5000();
    void pastTheCapSearchesOn_data();
    void pastTheCapSearchesOn();
    void matchFarRightIsScrolledTo();
    void matchIsNotLeftUnderTheBar();
    void clearingRemovesOverlays();
    void updatesWithoutNewSearchDoNotScroll();
    void newTextIsSearchedAfresh();
    void overlaysSurviveRestyling();
    void countLabel_data();
    void countLabel();
    void findBarEditsState();
    void findBarGrowsWithItsQuery_data();
    void findBarGrowsWithItsQuery();
    void findBarIconsFollowAppearance();
};

// Indices wrap around the three matches in both directions: 3 leads back to the first, and -5 plus
// twice 3 is 1, the second match, on row 150.
void TestCodeFind::findCountsAndSteps_data()
{
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<int>("row");
    QTest::newRow("first") << 0 << 50;
    QTest::newRow("second") << 1 << 150;
    QTest::newRow("back from the first is the last") << -1 << 250;
    QTest::newRow("past the last wraps") << 3 << 50;
    QTest::newRow("far negative") << -5 << 150;
}

void TestCodeFind::findCountsAndSteps()
{
    QFETCH(int, activeIndex);
    QFETCH(int, row);
    Harness harness(rowsWithNeedles(300, {50, 150, 250}));
    harness.make();
    // Written in a case that none of the rows use, so the matches are found only when case is
    // ignored.
    harness.find(QStringLiteral("nEEdle"), activeIndex);
    // The results come after find() returns, so this waits for them, and it also fails if more
    // than one report arrives.
    QTRY_COMPARE(harness.results, QList<int>{3});
    QCOMPARE(harness.text()->highlights().size(), 3);
    QCOMPARE(harness.activeRow(), row);
    QVERIFY(harness.rowVisible(row));
}

// A search starts at the first match on or below the top visible row, and the index counts from
// there. With row 100 at the top, index 0 is the match on row 150, labelled "2/3"; index 1 is row
// 250 and index -1 is row 50.
void TestCodeFind::startsAtTheTopVisibleRow_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::newRow("at the top") << 1 << 0 << 50 << "1/3";
    QTest::newRow("below the first match") << 100 << 0 << 150 << "2/3";
    QTest::newRow("on a match's row") << 150 << 0 << 150 << "2/3";
    QTest::newRow("past the last: round to the first") << 260 << 0 << 50 << "1/3";
    QTest::newRow("a step on from there") << 100 << 1 << 250 << "3/3";
    QTest::newRow("a step back from there") << 100 << -1 << 50 << "1/3";
}

void TestCodeFind::startsAtTheTopVisibleRow()
{
    QFETCH(int, top);
    QFETCH(int, activeIndex);
    QFETCH(int, row);
    QFETCH(QString, label);
    Harness harness(rowsWithNeedles(300, {50, 150, 250}));
    harness.make();
    // Scrolled before the search, since the place where it starts is taken from the rows visible
    // then. The scroll bar counts rows from 0.
    harness.text()->verticalScrollBar()->setValue(top - 1);
    QCOMPARE(harness.text()->visibleRows().first, top);
    harness.find(QStringLiteral("needle"), activeIndex);
    QTRY_COMPARE(harness.results, QList<int>{3});
    QCOMPARE(harness.activeRow(), row);
    QVERIFY(harness.rowVisible(row));
    QCOMPARE(harness.label(QStringLiteral("needle"), activeIndex), label);
}

// The values are indices given in turn, not distances: 1 then 0 is a step on and a step back. With
// a single match each of them wraps to that same match.
void TestCodeFind::singleMatchComesBackIntoView_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("next") << QList<int>{1};
    QTest::newRow("previous") << QList<int>{-1};
    QTest::newRow("next, next") << QList<int>{1, 2};
    QTest::newRow("next, previous") << QList<int>{1, 0};
}

void TestCodeFind::singleMatchComesBackIntoView()
{
    QFETCH(QList<int>, steps);
    Harness harness(rowsWithNeedles(400, {300}));
    harness.make();
    QVERIFY(harness.findAndWait(QStringLiteral("needle"), 0));
    QVERIFY(harness.rowVisible(300));
    for (const int step : steps) {
        // The reader scrolls away; the step brings the match back, though it is the same one.
        harness.text()->verticalScrollBar()->setValue(0);
        // Makes sure the match really left the view, or the check after the step would prove
        // nothing.
        QVERIFY(!harness.rowVisible(300));
        QVERIFY(harness.findAndWait(QStringLiteral("needle"), step));
        QVERIFY(harness.rowVisible(300));
        QCOMPARE(harness.activeRow(), 300);
        QCOMPARE(harness.label(QStringLiteral("needle"), step), QStringLiteral("1/1"));
    }
    // One report in all: the steps moved among the matches already found without searching again.
    QCOMPARE(harness.results, QList<int>{1});
}

// With 6000 matches the search stops at 5000 and says that there are more, which the label shows
// as a plus sign. The overlays stop at the same limit.
void TestCodeFind::findCapsAt5000()
{
    QStringList rows(6000, QStringLiteral("x ab y"));
    Harness harness(rows.join(QLatin1Char('\n')));
    harness.make();
    harness.find(QStringLiteral("AB"), 0);
    QTRY_COMPARE(harness.results, QList<int>{5000});
    QVERIFY(harness.last.hasMoreMatches);
    QCOMPARE(harness.view->finder()->matches().size(), 5000);
    QCOMPARE(harness.text()->highlights().size(), 5000);
    QCOMPARE(harness.activeRow(), 1);
    QCOMPARE(harness.label(QStringLiteral("AB"), 0), QStringLiteral("1/5000+"));
}

void TestCodeFind::pastTheCapSearchesOn_data()
{
    // 6000 matches, one a row; 5000 are collected at a time, from the top visible row on.
    QTest::addColumn<int>("top");
    // Stepping past either end of the collected matches collects 5000 others, and the label then
    // counts within those. From row 1, index 5000 collects from row 5001 on and round to the top,
    // so index 6000 is row 1, labelled "1001/5000+". Index -1 collects the 5000 that end at row
    // 6000, that is from row 1001, so index -1000 is row 5001, labelled "4001/5000+".
    QTest::addColumn<QList<int>>("indices"); // given one after the other
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("label");
    QTest::newRow("the first") << 1 << QList<int>{0} << 1 << "1/5000+";
    QTest::newRow("the last collected") << 1 << QList<int>{4999} << 5000 << "5000/5000+";
    QTest::newRow("one past the collected") << 1 << QList<int>{4999, 5000} << 5001 << "1/5000+";
    QTest::newRow("on to the end") << 1 << QList<int>{5000, 5999} << 6000 << "1000/5000+";
    QTest::newRow("and round to the top") << 1 << QList<int>{5000, 6000} << 1 << "1001/5000+";
    QTest::newRow("back from the first") << 1 << QList<int>{-1} << 6000 << "5000/5000+";
    QTest::newRow("back and further back") << 1 << QList<int>{-1, -1000} << 5001 << "4001/5000+";
    QTest::newRow("back into the first collected") << 1 << QList<int>{5000, 4999} << 5000 << "5000/5000+";
    QTest::newRow("from the middle") << 3001 << QList<int>{0} << 3001 << "1/5000+";
    QTest::newRow("from the middle, round to the top") << 3001 << QList<int>{3000} << 1 << "3001/5000+";
    QTest::newRow("from the middle, past the collected") << 3001 << QList<int>{5000} << 2001 << "1/5000+";
}

void TestCodeFind::pastTheCapSearchesOn()
{
    QFETCH(int, top);
    QFETCH(QList<int>, indices);
    QFETCH(int, row);
    QFETCH(QString, label);
    Harness harness(QStringList(6000, QStringLiteral("x ab y")).join(QLatin1Char('\n')));
    harness.make();
    harness.text()->verticalScrollBar()->setValue(top - 1);
    // Each index is given only when the search before it is done, so that a step starts from a
    // settled set of matches.
    for (const int index : indices)
        QVERIFY(harness.findAndWait(QStringLiteral("ab"), index));
    QCOMPARE(harness.activeRow(), row);
    QVERIFY(harness.rowVisible(row));
    // The newly collected matches replace the earlier ones; the sets are not added up, however far
    // the steps go.
    QCOMPARE(harness.view->finder()->matches().size(), 5000);
    QCOMPARE(harness.label(QStringLiteral("ab"), indices.last()), label);
}

void TestCodeFind::matchFarRightIsScrolledTo()
{
    // A match far along a long row is brought into view sideways too, and one at a row's start
    // back again.
    QString text = numberedRows(20);
    // Row 21 has its match behind 20,000 letters, far outside the viewport, and row 22 has one at
    // its very start.
    text += QLatin1Char('\n') + QString(20'000, u'a') + QStringLiteral(" needle");
    text += QStringLiteral("\nneedle at the start");
    Harness harness(text);
    harness.make();
    QVERIFY(harness.findAndWait(QStringLiteral("needle"), 0));
    QCOMPARE(harness.activeRow(), 21);
    // The caret's place is given in viewport coordinates, so it can be held directly against the
    // viewport's width. Both ends of the match are tested, as a scroll to its start alone could
    // cut off the rest.
    const auto inView = [&](qsizetype offset) {
        const QRect caret = harness.text()->cursorRect(offset);
        return caret.left() >= 0 && caret.right() <= harness.text()->viewport()->width();
    };
    const CodeTextArea::Highlight far = harness.text()->highlights().at(0);
    QVERIFY(inView(far.from) && inView(far.to));
    QVERIFY(harness.findAndWait(QStringLiteral("needle"), 1));
    QCOMPARE(harness.activeRow(), 22);
    // Right back at the left edge, not merely far enough for the match to be seen.
    QCOMPARE(harness.text()->horizontalScrollBar()->value(), 0);
}

void TestCodeFind::matchIsNotLeftUnderTheBar()
{
    // The first row's match lies where the bar floats, at the top right; the document cannot
    // scroll up, so the match moves sideways out from under it.
    Harness harness(QString(70, u'a') + QStringLiteral(" needle ") + QString(200, u'b') + QLatin1Char('\n')
                    + numberedRows(50));
    // The row goes on for 200 letters after the match, which leaves it wide enough to be scrolled
    // sideways.
    harness.make();
    // A child of the view but held on the stack: it is declared after the harness and so destroyed
    // first, before the view could delete it as its child.
    QWidget bar(harness.view.get());
    // 320 wide with a gap of 20 to the right edge, and 60 high, so that it covers the right part
    // of the top rows.
    bar.setGeometry(harness.view->width() - 340, 0, 320, 60);
    bar.show();
    // Set before the search, because the place of the bar has to be known when the match is
    // scrolled into view.
    harness.view->finder()->setObstruction(&bar);
    QVERIFY(harness.findAndWait(QStringLiteral("needle"), 0));
    QCOMPARE(harness.activeRow(), 1);
    const CodeTextArea::Highlight match = harness.text()->highlights().at(0);
    const QRect caret = harness.text()->cursorRect(match.from);
    // Spans from the top of the caret before the match to the bottom of the caret after it, which
    // encloses the match as both lie on one row.
    const QRect matchRect(caret.topLeft(), harness.text()->cursorRect(match.to).bottomRight());
    // The bar's position is relative to the view and the carets' to the viewport, so one has to be
    // converted before they are compared.
    const QRect barRect(harness.text()->viewport()->mapFrom(harness.view.get(), bar.pos()), bar.size());
    QVERIFY(!barRect.intersects(matchRect));
    // The match must not be pushed out on the left while it makes room for the bar.
    QVERIFY(matchRect.left() >= 0);
}

void TestCodeFind::clearingRemovesOverlays()
{
    Harness harness(rowsWithNeedles(100, {10, 20}));
    harness.make();
    harness.find(QStringLiteral("needle"), 0);
    QTRY_COMPARE(harness.results.size(), 1);
    harness.find(std::nullopt, 0);
    // Checked without waiting: turning find off removes the overlays within the update itself.
    QVERIFY(harness.text()->highlights().isEmpty());
    QVERIFY(harness.view->finder()->matches().isEmpty());
    // Gives a late report the chance to arrive. The count stays at 1, so clearing sends no results
    // of its own.
    runQueuedCalls();
    QCOMPARE(harness.results.size(), 1);

    // An empty query is no search either; a new one starts afresh.
    harness.find(QString(), 0);
    QVERIFY(harness.text()->highlights().isEmpty());
    // The same query as before, yet it is searched again, since clearing dropped its matches.
    harness.find(QStringLiteral("needle"), 0);
    QTRY_COMPARE(harness.results.size(), 2);
}

void TestCodeFind::updatesWithoutNewSearchDoNotScroll()
{
    Harness harness(rowsWithNeedles(400, {300}));
    harness.make();
    harness.find(QStringLiteral("needle"), 0);
    QTRY_VERIFY(harness.rowVisible(300));
    harness.text()->verticalScrollBar()->setValue(0);

    // A change to the styling with the same query and index is neither a step nor a new search, so
    // it must not pull the reader back to the match.
    harness.inputs.render.commentedLineRanges = {{1, 2}};
    harness.find(QStringLiteral("needle"), 0);
    runQueuedCalls();
    QCOMPARE(harness.top(), 0);
    // A new text searched again does not scroll either.
    harness.inputs.render.text += QStringLiteral("\nplain");
    QVERIFY(harness.findAndWait(QStringLiteral("needle"), 0));
    // The second entry shows that the changed text was searched again, while the view stayed where
    // the reader had put it.
    QCOMPARE(harness.results, (QList<int>{1, 1}));
    QCOMPARE(harness.top(), 0);
    // A new search does.
    harness.find(QStringLiteral("needl"), 0);
    QTRY_VERIFY(harness.rowVisible(300));
}

void TestCodeFind::newTextIsSearchedAfresh()
{
    Harness harness(QStringLiteral("one needle\ntwo"));
    harness.make();
    harness.find(QStringLiteral("needle"), 0);
    QTRY_COMPARE(harness.results, QList<int>{1});
    // The number of matches stays 1 and only the place changes, from offset 4 to 0, so the offset
    // below shows whether the overlay belongs to the new text.
    harness.inputs.render.text = QStringLiteral("needle one\ntwo");
    harness.update();
    QTRY_COMPARE(harness.results, (QList<int>{1, 1}));
    QCOMPARE(harness.text()->highlights().size(), 1);
    QCOMPARE(harness.text()->highlights()[0].from, 0);
}

void TestCodeFind::overlaysSurviveRestyling()
{
    Harness harness(rowsWithNeedles(50, {5}));
    harness.make();
    QVERIFY(harness.findAndWait(QStringLiteral("needle"), 0));
    // The commented range lies on the row of the match itself, so that row is styled anew while
    // its overlay has to stay.
    harness.inputs.render.commentedLineRanges = {{5, 5}};
    harness.update();
    harness.waitStyled();
    QCOMPARE(harness.text()->highlights().size(), 1);
}

// The shown position is the start plus the index, wrapped by the number of matches, plus one.
// Start 2 and index 1 of 3 give "1/3", and index 7 from start 0 gives "2/3".
void TestCodeFind::countLabel_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<int>("matchCount");
    QTest::addColumn<int>("startIndex");
    QTest::addColumn<bool>("hasMoreMatches");
    QTest::addColumn<QString>("label");
    // Without a query the label is empty; a query that finds nothing shows "0".
    QTest::newRow("no query") << QString() << 0 << 0 << 0 << false << QString();
    QTest::newRow("no matches") << QStringLiteral("x") << 0 << 0 << 0 << false << QStringLiteral("0");
    QTest::newRow("first of three") << QStringLiteral("x") << 0 << 3 << 0 << false << QStringLiteral("1/3");
    QTest::newRow("negative wraps") << QStringLiteral("x") << -1 << 3 << 0 << false << QStringLiteral("3/3");
    QTest::newRow("beyond wraps") << QStringLiteral("x") << 7 << 3 << 0 << false << QStringLiteral("2/3");
    // Reaching 5000 does not bring the plus sign by itself; the flag for further matches does.
    QTest::newRow("exactly the limit")
        << QStringLiteral("x") << 0 << 5000 << 0 << false << QStringLiteral("1/5000");
    QTest::newRow("more than counted")
        << QStringLiteral("x") << 0 << 5000 << 0 << true << QStringLiteral("1/5000+");
    QTest::newRow("started at a later match")
        << QStringLiteral("x") << 0 << 3 << 2 << false << QStringLiteral("3/3");
    QTest::newRow("a step on from a later match wraps")
        << QStringLiteral("x") << 1 << 3 << 2 << false << QStringLiteral("1/3");
    // Adding the start of 2 to the largest int would leave the range of int. The sum is
    // 2147483649, which divides by 3, so the label is the first match.
    QTest::newRow("far steps do not overflow")
        << QStringLiteral("x") << std::numeric_limits<int>::max() << 3 << 2 << false << QStringLiteral("1/3");
}

void TestCodeFind::countLabel()
{
    QFETCH(QString, query);
    QFETCH(int, activeIndex);
    QFETCH(int, matchCount);
    QFETCH(int, startIndex);
    QFETCH(bool, hasMoreMatches);
    QFETCH(QString, label);
    QCOMPARE(
        CodeFindBar::countLabel(FindState{true, query, activeIndex, matchCount, startIndex, hasMoreMatches}),
        label);
}

void TestCodeFind::findBarEditsState()
{
    CodeFindBar bar;
    // Plays the part of the owner: it takes each state the bar sends, and gives one back only
    // where setState() is called.
    FindState owner{true, QString(), 0, 0};
    QObject::connect(&bar, &CodeFindBar::stateChanged, [&](const FindState &state) { owner = state; });
    bar.setState(owner);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.objectName(), QStringLiteral("find-bar"));
    QCOMPARE(bar.field()->placeholderText(), QStringLiteral("Find"));
    // There is nothing to step to without matches.
    QVERIFY(!bar.nextButton()->isEnabled());

    QTest::keyClicks(bar.field(), QStringLiteral("ab"));
    QCOMPARE(owner.query, QStringLiteral("ab"));
    // The bar does not search. The number of matches comes from its owner, and only then do the
    // count and the buttons come to life.
    owner.matchCount = 3;
    bar.setState(owner);
    QCOMPARE(bar.countLabelView()->text(), QStringLiteral("1/3"));
    QVERIFY(bar.nextButton()->isEnabled());

    QTest::keyClick(bar.field(), Qt::Key_Return);
    QCOMPARE(owner.activeIndex, 1);
    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    // From 1 two steps back lead to -1, though the owner gave nothing back in between: the bar
    // counts on from its own state. The index is sent on unwrapped, and only the label turns it
    // into "3/3".
    QCOMPARE(owner.activeIndex, -1);
    bar.setState(owner);
    QCOMPARE(bar.countLabelView()->text(), QStringLiteral("3/3"));
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    QCOMPARE(owner.activeIndex, 0);

    // A changed query starts at the first match.
    owner.activeIndex = 2;
    bar.setState(owner);
    // Typing adds to the query and drops the index of 2, which belonged to the matches of the old
    // query.
    QTest::keyClicks(bar.field(), QStringLiteral("c"));
    QCOMPARE(owner.query, QStringLiteral("abc"));
    QCOMPARE(owner.activeIndex, 0);

    // Escape sends the closed state and also empties the field and the count at once, without
    // waiting for the owner.
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    QCOMPARE(owner, FindState::closed());
    QCOMPARE(bar.field()->text(), QString());
    QCOMPARE(bar.countLabelView()->text(), QString());
}

void TestCodeFind::findBarGrowsWithItsQuery_data()
{
    QTest::addColumn<int>("queryLength");
    QTest::addColumn<int>("room");
    QTest::addColumn<bool>("grows");
    QTest::newRow("empty") << 0 << 2000 << false;
    QTest::newRow("short") << 4 << 2000 << false;
    QTest::newRow("long") << 40 << 2000 << true;
    QTest::newRow("longer than the widest") << 300 << 2000 << true;
    // The bar does not shrink below its narrowest width, even when the room is smaller than that.
    QTest::newRow("long, little room") << 40 << 200 << false;
}

void TestCodeFind::findBarGrowsWithItsQuery()
{
    QFETCH(int, queryLength);
    QFETCH(int, room);
    QFETCH(bool, grows);
    QWidget host;
    host.resize(2400, 200);
    CodeFindBar bar(&host);
    QString query;
    for (int i = 0; query.size() < queryLength; ++i)
        query += QStringLiteral("word%1 ").arg(i);
    // Cut to the exact length, as the words are added whole and may run past it.
    query.truncate(queryLength);
    // The widest count there is, with the widest digits.
    bar.setState(FindState{true, query, 4998, 5000, 0, true});
    bar.field()->setText(query);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // Asks for the width as the bar's owner would and applies it by hand, as the host has no
    // layout to do it.
    const int width = bar.widthFor(room);
    bar.setGeometry(0, 0, width, bar.sizeHint().height());
    // Lets the layout inside the bar settle before the places of its parts are read.
    QCoreApplication::processEvents();
    QCOMPARE(width > CodeFindBar::narrowestWidth, grows);
    QVERIFY(width <= CodeFindBar::widestWidth);
    // The room is the limit except where it is less than the narrowest width, which then takes its
    // place.
    QVERIFY(width <= std::max(room, CodeFindBar::narrowestWidth));
    if (!query.isEmpty())
        QCOMPARE(bar.countLabelView()->text(), QStringLiteral("4999/5000+"));
    // The count keeps its whole width beside the field, and the buttons theirs beside it.
    const QRect field = bar.field()->geometry();
    const QRect count = bar.countLabelView()->geometry();
    QVERIFY(!field.intersects(count));
    // The count may not be squeezed: a longer query has to give way in the field and not hide part
    // of the numbers.
    QVERIFY(count.width() >= bar.countLabelView()->sizeHint().width());
    QVERIFY(count.right() < bar.previousButton()->geometry().left());
    QVERIFY(bar.closeButton()->geometry().right() < width);
    // A query that fits is shown whole.
    if (grows && width < CodeFindBar::widestWidth)
        QVERIFY(bar.field()->fontMetrics().horizontalAdvance(query) <= field.width());
}

void TestCodeFind::findBarIconsFollowAppearance()
{
    CodeFindBar bar;
    if (bar.nextButton()->icon().isNull())
        QSKIP("the icon set is not installed");
    // Light: dark ink on a light bar; dark: light ink.
    for (QToolButton *button : {bar.previousButton(), bar.nextButton(), bar.closeButton()})
        QVERIFY(iconInk(button->icon(), 14).lightness() < 128);
    // The palette changes on a bar that already has its icons, so they have to be drawn again; the
    // same three buttons must now show light ink.
    bar.setPalette(darkPalette(bar.palette()));
    for (QToolButton *button : {bar.previousButton(), bar.nextButton(), bar.closeButton()})
        QVERIFY(iconInk(button->icon(), 14).lightness() > 128);
}

// Sets up the QApplication that the widgets need and runs the slots in the order they are
// declared.
QTEST_MAIN(TestCodeFind)
#include "tst_codefind.moc"
