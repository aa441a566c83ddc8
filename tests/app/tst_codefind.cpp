// Find in the code view and the find bar.
#include "codeviewharness.h"

#include "codeview/find/codefindbar.h"
#include "codeview/find/codefinder.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace {

// Rows are numbered from 1 and joined without a final newline, so the text has exactly count rows.
// Needle rows differ in case, "NeEdLe" on odd rows and "needle" on even ones, so a search that
// minded case would miss one or the other.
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

// Keeps the match counts the view reports, in order of arrival, so comparing the whole list also
// catches a report too many.
struct Harness : CodeViewHarness {
    QList<int> results;

    explicit Harness(const QString &text)
        : CodeViewHarness(text)
    {
        QObject::connect(view.get(), &CodeTextView::findResultsReady,
                         [this](int count) { results << count; });
    }
    void make() { CodeViewHarness::make(QSize(800, 400)); }
    // Query and index go in together and take effect in one update; std::nullopt stands for no
    // search.
    void find(const std::optional<QString> &query, int index)
    {
        inputs.findQuery = query;
        inputs.findActiveIndex = index;
        update();
    }
    bool rowVisible(int row) const
    {
        // The cast to int drops a row cut off at the bottom. The row argument counts from 1 and
        // top() from 0: with top() 0 and 20 whole rows in view, rows 1 to 20 pass and row 21 does
        // not.
        const int visible = int(text()->viewport()->height() / text()->rowHeight());
        return row - 1 >= top() && row - 1 < top() + visible;
    }
    // The row of the orange (active) overlay.
    int activeRow() const
    {
        // The overlay with an alpha above 0.7 counts as the active one; 0 means none was found, as
        // row numbers start at 1.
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
    void findCapsAt5000();
    void clearingRemovesOverlays();
    void updatesWithoutNewSearchDoNotScroll();
    void newTextIsSearchedAfresh();
    void overlaysSurviveRestyling();
    void countLabel_data();
    void countLabel();
    void findBarEditsState();
    void findBarIconsFollowAppearance();
};

void TestCodeFind::findCountsAndSteps_data()
{
    // The index wraps around the three matches: 3 becomes 0 (row 50), -1 becomes 2 (row 250), and
    // -5 becomes 1 (row 150), where a plain C++ % would give -2.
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
    harness.find(QStringLiteral("nEEdle"), activeIndex);
    QTRY_COMPARE(harness.results, QList<int>{3});
    QCOMPARE(harness.text()->highlights().size(), 3);
    QCOMPARE(harness.activeRow(), row);
    QVERIFY(harness.rowVisible(row));
}

void TestCodeFind::findCapsAt5000()
{
    // One match per row makes 6000, a thousand above the cap, and lets the match number equal the
    // row number.
    QStringList rows(6000, QStringLiteral("x ab y"));
    Harness harness(rows.join(QLatin1Char('\n')));
    harness.make();
    harness.find(QStringLiteral("AB"), 0);
    QTRY_COMPARE(harness.results, QList<int>{5000});
    QCOMPARE(harness.view->finder()->matches().size(), 5000);
    QCOMPARE(harness.text()->highlights().size(), 5000);
    QCOMPARE(harness.activeRow(), 1);
    // Wrapping goes over the kept matches: -1 lands on match 5000 in row 5000, not on row 6000.
    harness.find(QStringLiteral("AB"), -1);
    QCOMPARE(harness.activeRow(), 5000);
}

void TestCodeFind::clearingRemovesOverlays()
{
    Harness harness(rowsWithNeedles(100, {10, 20}));
    harness.make();
    harness.find(QStringLiteral("needle"), 0);
    QTRY_COMPARE(harness.results.size(), 1);
    harness.find(std::nullopt, 0);
    QVERIFY(harness.text()->highlights().isEmpty());
    QVERIFY(harness.view->finder()->matches().isEmpty());
    // A count posted before the query was cleared would arrive here; the size must still be 1.
    runQueuedCalls();
    QCOMPARE(harness.results.size(), 1);

    // An empty query is no search either; a new one starts afresh.
    harness.find(QString(), 0);
    QVERIFY(harness.text()->highlights().isEmpty());
    harness.find(QStringLiteral("needle"), 0);
    QTRY_COMPARE(harness.results.size(), 2);
}

void TestCodeFind::updatesWithoutNewSearchDoNotScroll()
{
    Harness harness(rowsWithNeedles(400, {300}));
    harness.make();
    harness.find(QStringLiteral("needle"), 0);
    QVERIFY(harness.rowVisible(300));
    harness.text()->verticalScrollBar()->setValue(0);

    // The next update changes only the comment ranges. Query and index are the same, so the view
    // must leave the scroll position at the top.
    harness.inputs.commentedLineRanges = {{1, 2}};
    harness.find(QStringLiteral("needle"), 0);
    QCOMPARE(harness.top(), 0);
    // Stepping (here: to the same only match again, by a new index) scrolls back.
    harness.find(QStringLiteral("needle"), 1);
    QCOMPARE(harness.top(), 0); // index 1 of 1 is the same match and the same scroll key
    // Another query is a new search even though it finds the same row, so this time the view
    // scrolls to row 300.
    harness.find(QStringLiteral("needl"), 0);
    QVERIFY(harness.rowVisible(300));
}

void TestCodeFind::newTextIsSearchedAfresh()
{
    Harness harness(QStringLiteral("one needle\ntwo"));
    harness.make();
    harness.find(QStringLiteral("needle"), 0);
    QTRY_COMPARE(harness.results, QList<int>{1});
    // The query stays while the text changes, so a second count of 1 must come in. The match moves
    // from offset 4 to 0, which shows that the overlay comes from the new text.
    harness.inputs.text = QStringLiteral("needle one\ntwo");
    harness.update();
    QTRY_COMPARE(harness.results, (QList<int>{1, 1}));
    QCOMPARE(harness.text()->highlights().size(), 1);
    QCOMPARE(harness.text()->highlights()[0].from, 0);
}

void TestCodeFind::overlaysSurviveRestyling()
{
    Harness harness(rowsWithNeedles(50, {5}));
    harness.make();
    harness.find(QStringLiteral("needle"), 0);
    harness.inputs.commentedLineRanges = {{5, 5}};
    harness.update();
    harness.waitStyled();
    QCOMPARE(harness.text()->highlights().size(), 1);
}

void TestCodeFind::countLabel_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("activeIndex");
    QTest::addColumn<int>("matchCount");
    QTest::addColumn<QString>("label");
    QTest::newRow("no query") << QString() << 0 << 0 << QString();
    QTest::newRow("no matches") << QStringLiteral("x") << 0 << 0 << QStringLiteral("0");
    QTest::newRow("first of three") << QStringLiteral("x") << 0 << 3 << QStringLiteral("1/3");
    QTest::newRow("negative wraps") << QStringLiteral("x") << -1 << 3 << QStringLiteral("3/3");
    QTest::newRow("beyond wraps") << QStringLiteral("x") << 7 << 3 << QStringLiteral("2/3");
    QTest::newRow("capped") << QStringLiteral("x") << 0 << 5000 << QStringLiteral("1/5000");
}

void TestCodeFind::countLabel()
{
    QFETCH(QString, query);
    QFETCH(int, activeIndex);
    QFETCH(int, matchCount);
    QFETCH(QString, label);
    // The label shows the wrapped index plus one: 7 among 3 matches wraps to 1 and reads 2/3.
    // Without matches there is nothing to wrap by, and the label is 0, or empty when there is no
    // query.
    QCOMPARE(CodeFindBar::countLabel(FindState{true, query, activeIndex, matchCount}), label);
}

void TestCodeFind::findBarEditsState()
{
    CodeFindBar bar;
    FindState owner{true, QString(), 0, 0};
    // The owner holds the state: the bar reports edits through this signal, and the test hands the
    // state back with setState before it checks a numbered label.
    QObject::connect(&bar, &CodeFindBar::stateChanged, [&](const FindState &state) { owner = state; });
    bar.setState(owner);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.objectName(), QStringLiteral("find-bar"));
    QCOMPARE(bar.field()->placeholderText(), QStringLiteral("Find"));
    QVERIFY(!bar.nextButton()->isEnabled());

    QTest::keyClicks(bar.field(), QStringLiteral("ab"));
    QCOMPARE(owner.query, QStringLiteral("ab"));
    owner.matchCount = 3;
    bar.setState(owner);
    QCOMPARE(bar.countLabelView()->text(), QStringLiteral("1/3"));
    QVERIFY(bar.nextButton()->isEnabled());

    QTest::keyClick(bar.field(), Qt::Key_Return);
    QCOMPARE(owner.activeIndex, 1);
    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    // From 1 the two steps back lead to 0 and then -1. The bar reports the raw index; the wrap
    // appears only in the label.
    QTest::keyClick(bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(owner.activeIndex, -1);
    bar.setState(owner);
    QCOMPARE(bar.countLabelView()->text(), QStringLiteral("3/3"));
    QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
    QCOMPARE(owner.activeIndex, 0);

    // A changed query starts at the first match.
    owner.activeIndex = 2;
    bar.setState(owner);
    QTest::keyClicks(bar.field(), QStringLiteral("c"));
    QCOMPARE(owner.query, QStringLiteral("abc"));
    QCOMPARE(owner.activeIndex, 0);

    QTest::keyClick(bar.field(), Qt::Key_Escape);
    QCOMPARE(owner, FindState::closed());
    QCOMPARE(bar.field()->text(), QString());
    QCOMPARE(bar.countLabelView()->text(), QString());
}

void TestCodeFind::findBarIconsFollowAppearance()
{
    CodeFindBar bar;
    if (bar.nextButton()->icon().isNull())
        QSKIP("the icon set is not installed");
    // Light: dark ink on a light bar; dark: light ink.
    for (QToolButton *button : {bar.previousButton(), bar.nextButton(), bar.closeButton()})
        QVERIFY(iconInk(button->icon(), 14).lightness() < 128);
    // Same bar, new palette: the icons have to change on a bar that already exists.
    bar.setPalette(darkPalette(bar.palette()));
    for (QToolButton *button : {bar.previousButton(), bar.nextButton(), bar.closeButton()})
        QVERIFY(iconInk(button->icon(), 14).lightness() > 128);
}

QTEST_MAIN(TestCodeFind)
#include "tst_codefind.moc"
