// The code view's render pipeline, line index, scrolling and scroll synchronisation.
#include "codeviewharness.h"

#include "codeview/codelineindex.h"
#include "codeview/coderenderqueue.h"
#include "codeview/scrollsyncgroup.h"

#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

namespace {

using RowKind = SideBySideDocument::RowKind;

// One code view on screen, with counters on its callbacks.
struct Harness : CodeViewHarness {
    int selectionCalls = 0;
    QList<int> topLines;

    explicit Harness(const QString &text, CodeContentKind kind = CodeContentKind::diff)
        : CodeViewHarness(text, kind)
    {
        inputs.onSelectionChange = [this](const auto &) { ++selectionCalls; };
        inputs.onFirstVisibleLineChange = [this](int row) { topLines << row; };
    }
    void waitStyled()
    {
        QTRY_VERIFY(coordinator()->appliedStyledGeneration() == coordinator()->renderID());
        QTRY_VERIFY(!coordinator()->isShowingPreview());
    }
};

// Keeps a job running on the render queue until release(), so that later jobs queue up behind it.
class RenderQueueHold {
public:
    explicit RenderQueueHold(CodeRenderQueue *queue)
    {
        queue->submit([this](auto &) {
            m_running.release();
            m_released.acquire();
        });
        m_running.acquire();
    }
    void release() { m_released.release(); }

private:
    QSemaphore m_running;
    QSemaphore m_released;
};

} // namespace

class TestCodeTextView : public QObject {
    Q_OBJECT

private slots:
    void lineIndex_data();
    void lineIndex();
    void identicalUpdatesDoNothing();
    void newTextSupersedesRunningStylingJob();
    void decorationChangeKeepsSelectionAndScroll();
    void fontSizeChangesAtOnce();
    void newTextWithoutFocusShowsTopLeft();
    void focusedRangeScrollsWithMargins();
    void largeTextShowsPreviewThenWholeDocument();
    void wholeDocumentSurvivesDecorationChanges_data();
    void wholeDocumentSurvivesDecorationChanges();
    void scrollRequestsLandRows_data();
    void scrollRequestsLandRows();
    void scrollRequestIsHandledOncePerId();
    void splitPanesStayInVerticalStep();
    void firstVisibleRowIsReportedOncePerTurn();
    void composerAnchorOfEmptyRowIsNone();
    void viewGoneWhileStylingRuns();
    void appearanceChangeRestyles();
    void paletteSwitchRestylesWithoutUpdate();
};

void TestCodeTextView::lineIndex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("starts");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<int>("row");

    QTest::newRow("empty") << QString() << QList<qsizetype>{0} << qsizetype(0) << 1;
    QTest::newRow("one row") << QStringLiteral("abc") << QList<qsizetype>{0} << qsizetype(2) << 1;
    QTest::newRow("second row") << QStringLiteral("ab\ncd") << QList<qsizetype>{0, 3} << qsizetype(3) << 2;
    QTest::newRow("on terminator") << QStringLiteral("ab\ncd") << QList<qsizetype>{0, 3} << qsizetype(2) << 1;
    QTest::newRow("trailing terminator has no empty row")
        << QStringLiteral("ab\ncd\n") << QList<qsizetype>{0, 3} << qsizetype(6) << 2;
    QTest::newRow("CR LF is one terminator")
        << QStringLiteral("a\r\nb\r\nc") << QList<qsizetype>{0, 3, 6} << qsizetype(4) << 2;
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QList<qsizetype>{0, 2} << qsizetype(2) << 2;
    QTest::newRow("UTF-16 offsets") << QStringLiteral("\U0001F600x\ny") << QList<qsizetype>{0, 4}
                                    << qsizetype(4) << 2;
}

void TestCodeTextView::lineIndex()
{
    QFETCH(QString, text);
    QFETCH(QList<qsizetype>, starts);
    QFETCH(qsizetype, offset);
    QFETCH(int, row);
    const CodeLineIndex index(text);
    QCOMPARE(index.starts(), starts);
    QCOMPARE(index.lineNumber(offset), row);

    // The coordinator's index is the same, and the gutter still counts the empty last row.
    Harness harness(text);
    harness.make();
    QCOMPARE(harness.coordinator()->lineStarts(), starts);
    QCOMPARE(harness.coordinator()->lineNumber(offset), row);
}

void TestCodeTextView::identicalUpdatesDoNothing()
{
    Harness harness(numberedRows(300));
    harness.inputs.rowKinds = QList<RowKind>(300, RowKind::context);
    harness.inputs.commentedLineRanges = {{3, 4}};
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(40);
    QCoreApplication::processEvents();

    const quint64 renderID = harness.coordinator()->renderID();
    const int installs = harness.coordinator()->documentInstallCount();
    const int selectionCalls = harness.selectionCalls;
    const int topLineCalls = int(harness.topLines.size());
    const int styledSerial = harness.coordinator()->styledTextApplier().serial();

    harness.update();
    runQueuedCalls();

    QCOMPARE(harness.coordinator()->renderID(), renderID);
    QCOMPARE(harness.coordinator()->documentInstallCount(), installs);
    QCOMPARE(harness.coordinator()->styledTextApplier().serial(), styledSerial);
    QCOMPARE(harness.selectionCalls, selectionCalls);
    QCOMPARE(harness.topLines.size(), topLineCalls);
    QCOMPARE(harness.top(), 40);
}

void TestCodeTextView::newTextSupersedesRunningStylingJob()
{
    Harness harness(numberedRows(20, QStringLiteral("first")));
    harness.make();
    harness.waitStyled();

    // Hold the render queue so that the next two renders queue up behind a running job.
    RenderQueueHold hold(harness.coordinator()->renderQueue());

    harness.inputs.text = numberedRows(20, QStringLiteral("second"));
    harness.update();
    const quint64 superseded = harness.coordinator()->renderID();
    harness.inputs.text = numberedRows(20, QStringLiteral("third"));
    harness.update();
    QCOMPARE(harness.coordinator()->renderID(), superseded + 1);
    hold.release();

    harness.waitStyled();
    QCOMPARE(harness.coordinator()->appliedStyledGeneration(), superseded + 1);
    QCOMPARE(harness.text()->document()->firstBlock().text(), QStringLiteral("third 1"));
    QCOMPARE(harness.coordinator()->styledTextApplier().styledText()->text, harness.inputs.text);
    // Nothing arrives later for the superseded text.
    harness.coordinator()->renderQueue()->waitForIdle();
    runQueuedCalls();
    QCOMPARE(harness.text()->document()->firstBlock().text(), QStringLiteral("third 1"));
}

void TestCodeTextView::decorationChangeKeepsSelectionAndScroll()
{
    Harness harness(numberedRows(400));
    harness.inputs.rowKinds = QList<RowKind>(400, RowKind::context);
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(120);
    QTextCursor cursor(harness.text()->document());
    cursor.setPosition(harness.text()->document()->findBlockByNumber(125).position() + 2);
    cursor.setPosition(harness.text()->document()->findBlockByNumber(127).position() + 3,
                       QTextCursor::KeepAnchor);
    harness.text()->setTextCursor(cursor);
    const int installs = harness.coordinator()->documentInstallCount();
    QTextDocument *document = harness.text()->document();

    harness.inputs.rowKinds[130] = RowKind::addition;
    harness.inputs.commentedLineRanges = {{126, 127}};
    harness.update();
    harness.waitStyled();

    QCOMPARE(harness.coordinator()->documentInstallCount(), installs);
    QCOMPARE(harness.text()->document(), document);
    QCOMPARE(harness.top(), 120);
    QCOMPARE(harness.text()->textCursor().selectionStart(), cursor.selectionStart());
    QCOMPARE(harness.text()->textCursor().selectionEnd(), cursor.selectionEnd());
    // The new tints reach the rows without a new text.
    QVERIFY(harness.coordinator()->styledTextApplier().rowBackground(130).has_value());
    QVERIFY(harness.coordinator()->styledTextApplier().rowBackground(125).has_value());
    QVERIFY(!harness.coordinator()->styledTextApplier().rowBackground(129).has_value());
}

void TestCodeTextView::fontSizeChangesAtOnce()
{
    Harness harness(numberedRows(50));
    harness.make();
    harness.waitStyled();
    const int installs = harness.coordinator()->documentInstallCount();
    const qreal rowHeight = harness.text()->rowHeight();

    harness.inputs.fontSize = 20;
    harness.update();
    // Before the background pass: the new font is already in place, the text was not rebuilt.
    QCOMPARE(harness.text()->font().pointSizeF(), 20.0);
    QVERIFY(harness.text()->rowHeight() > rowHeight);
    QCOMPARE(harness.coordinator()->documentInstallCount(), installs);
    harness.waitStyled();
    QCOMPARE(harness.coordinator()->documentInstallCount(), installs);
}

void TestCodeTextView::newTextWithoutFocusShowsTopLeft()
{
    Harness harness(numberedRows(500) + QString(300, QLatin1Char('x')));
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(200);
    harness.text()->horizontalScrollBar()->setValue(100);

    harness.inputs.text = numberedRows(600) + QString(300, QLatin1Char('y'));
    harness.update();
    QCOMPARE(harness.top(), 0);
    QCOMPARE(harness.text()->horizontalScrollBar()->value(), 0);

    harness.inputs.text = numberedRows(700);
    harness.inputs.focusedLineRange = CodeTextView::LineRange{400, 402};
    harness.update();
    const int top = harness.top();
    QVERIFY2(top > 300 && top < 400, qPrintable(QString::number(top)));
}

void TestCodeTextView::focusedRangeScrollsWithMargins()
{
    Harness harness(numberedRows(1000));
    harness.make();
    harness.waitStyled();
    const qreal rowHeight = harness.text()->rowHeight();
    const int visibleRows = int(harness.text()->viewport()->height() / rowHeight);

    harness.inputs.focusedLineRange = CodeTextView::LineRange{500, 500};
    harness.update();
    const int top = harness.top();
    // Row 500 is block 499: visible, with at least 90 points of rows below it.
    QVERIFY(499 >= top);
    QVERIFY((top + visibleRows - 500) * rowHeight >= 90 - rowHeight);

    // Moving the focus to a row that is already visible with its margins does not scroll.
    harness.inputs.focusedLineRange = CodeTextView::LineRange{490, 490};
    harness.update();
    QCOMPARE(harness.top(), top);
}

void TestCodeTextView::wholeDocumentSurvivesDecorationChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("builtBeforeChange");

    for (const QString &change :
         {QStringLiteral("comment"), QStringLiteral("focus"), QStringLiteral("font size")}) {
        QTest::addRow("%s before the build starts", qPrintable(change)) << change << false;
        QTest::addRow("%s before the built document arrives", qPrintable(change)) << change << true;
    }
}

void TestCodeTextView::wholeDocumentSurvivesDecorationChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, builtBeforeChange);
    Harness harness(numberedRows(20));
    harness.make();
    harness.waitStyled();

    // The large text's document is built behind a held job, so the change lands at a known point.
    const QString text = numberedRows(60'000, QStringLiteral("a fairly long row of text number"));
    RenderQueueHold hold(harness.coordinator()->renderQueue());
    harness.inputs.text = text;
    harness.update();
    QVERIFY(harness.coordinator()->isShowingPreview());
    if (builtBeforeChange) {
        hold.release();
        harness.coordinator()->renderQueue()->waitForIdle();
    }
    // The same text with other decorations: no new document is needed.
    if (change == QLatin1String("comment"))
        harness.inputs.commentedLineRanges = {{3, 4}};
    else if (change == QLatin1String("focus"))
        harness.inputs.focusedLineRange = CodeTextView::LineRange{10, 10};
    else
        harness.inputs.fontSize = 15;
    harness.update();
    hold.release();
    harness.waitStyled();
    QCOMPARE(harness.text()->document()->blockCount(), 60'000);
    QCOMPARE(harness.text()->document()->lastBlock().text(),
             QStringLiteral("a fairly long row of text number 60000"));
}

void TestCodeTextView::largeTextShowsPreviewThenWholeDocument()
{
    const int rows = 60'000;
    const QString text = numberedRows(rows, QStringLiteral("a fairly long row of text number"));
    QVERIFY(text.size() > CodeTextView::Coordinator::backgroundDocumentThreshold);
    Harness harness(text);
    harness.inputs.focusedLineRange = CodeTextView::LineRange{50'000, 50'000};
    harness.make();
    // At once: the first rows; later: the whole text, scrolled to the focused row.
    QCOMPARE(harness.text()->document()->blockCount(), CodeTextView::Coordinator::previewRowCount + 1);
    harness.waitStyled();
    QCOMPARE(harness.text()->document()->blockCount(), rows);
    QVERIFY(harness.top() > 49'000 && harness.top() < 50'000);
    QCOMPARE(harness.text()->document()->lastBlock().text(),
             QStringLiteral("a fairly long row of text number 60000"));
}

void TestCodeTextView::scrollRequestsLandRows_data()
{
    QTest::addColumn<bool>("withRowKinds");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");

    // The view scrolls by whole rows: top is the number of rows above the visible area.
    QTest::newRow("row 1 shows the very top") << true << 1 << 0;
    QTest::newRow("file header row at the top") << true << 101 << 100;
    QTest::newRow("diff row under the sticky header") << true << 150 << 147;
    QTest::newRow("source row at the top") << false << 150 << 149;
    QTest::newRow("row beyond the text") << true << 5000 << 20;
}

void TestCodeTextView::scrollRequestsLandRows()
{
    QFETCH(bool, withRowKinds);
    QFETCH(int, row);
    QFETCH(int, top);
    Harness harness(numberedRows(1000));
    if (withRowKinds) {
        harness.inputs.rowKinds = QList<RowKind>(1000, RowKind::context);
        harness.inputs.rowKinds[100] = harness.inputs.rowKinds[101] = RowKind::fileHeader;
    }
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(20);
    harness.text()->horizontalScrollBar()->setValue(harness.text()->horizontalScrollBar()->maximum());

    harness.inputs.scrollRequest = CodeScrollRequest::make(row);
    harness.update();
    QCOMPARE(harness.top(), top);
}

void TestCodeTextView::scrollRequestIsHandledOncePerId()
{
    Harness harness(numberedRows(1000));
    harness.inputs.scrollRequest = CodeScrollRequest::make(300);
    harness.make();
    QCOMPARE(harness.top(), 299);

    harness.text()->verticalScrollBar()->setValue(10);
    harness.inputs.commentedLineRanges = {{1, 1}}; // some other change, same request
    harness.update();
    QCOMPARE(harness.top(), 10);

    harness.inputs.scrollRequest = CodeScrollRequest::make(300);
    harness.update();
    QCOMPARE(harness.top(), 299);
}

void TestCodeTextView::splitPanesStayInVerticalStep()
{
    ScrollSyncGroup group;
    Harness left(numberedRows(800) + QString(400, QLatin1Char('l')));
    Harness right(numberedRows(800) + QString(400, QLatin1Char('r')));
    left.inputs.syncGroup = &group;
    right.inputs.syncGroup = &group;
    left.make();
    right.make();
    QCOMPARE(group.members().size(), 2);

    left.text()->verticalScrollBar()->setValue(321);
    QCOMPARE(right.top(), 321);
    right.text()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(left.top(), right.top());
    QVERIFY(left.top() > 321);

    // Horizontal positions are each pane's own.
    right.text()->horizontalScrollBar()->setValue(50);
    QCOMPARE(left.text()->horizontalScrollBar()->value(), 0);

    // A pane that goes away leaves the group on the next registration.
    right.view.reset();
    Harness third(numberedRows(10));
    third.inputs.syncGroup = &group;
    third.make();
    QCOMPARE(group.members().size(), 2);
    left.text()->verticalScrollBar()->setValue(5);
}

void TestCodeTextView::firstVisibleRowIsReportedOncePerTurn()
{
    Harness harness(numberedRows(1000));
    harness.make();
    QTRY_COMPARE(harness.topLines, QList<int>{1});

    for (int value = 10; value <= 50; value += 10)
        harness.text()->verticalScrollBar()->setValue(value);
    QTRY_COMPARE(harness.topLines.size(), 2);
    QCOMPARE(harness.topLines.last(), 51);

    // Back and forth within one turn: nothing changed, nothing reported.
    harness.text()->verticalScrollBar()->setValue(60);
    harness.text()->verticalScrollBar()->setValue(50);
    runQueuedCalls();
    QCOMPARE(harness.topLines.size(), 2);
}

void TestCodeTextView::composerAnchorOfEmptyRowIsNone()
{
    Harness harness(QStringLiteral("one\n\nthree\nfour"));
    QList<std::optional<QRectF>> anchors;
    harness.inputs.onComposerAnchorChange = [&](const std::optional<QRectF> &rect) { anchors << rect; };
    harness.inputs.composerAnchorLines = CodeTextView::LineRange{3, 4};
    harness.make();
    QTRY_COMPARE(anchors.size(), 1);
    QVERIFY(anchors[0].has_value());
    QVERIFY(anchors[0]->height() > 0);

    harness.inputs.composerAnchorLines = CodeTextView::LineRange{2, 2};
    harness.update();
    QTRY_COMPARE(anchors.size(), 2);
    QVERIFY(!anchors[1].has_value());
}

void TestCodeTextView::viewGoneWhileStylingRuns()
{
    Harness harness(numberedRows(50));
    harness.make();
    RenderQueueHold hold(harness.coordinator()->renderQueue());
    harness.inputs.text = numberedRows(60);
    harness.update();
    // The queued styling job outlives its view: it must find nothing to do and touch nothing.
    harness.view.reset();
    hold.release();
    QTest::qWait(100);
}

void TestCodeTextView::appearanceChangeRestyles()
{
    Harness harness(numberedRows(30));
    harness.make();
    harness.waitStyled();
    const quint64 renderID = harness.coordinator()->renderID();
    const QColor lightBase = harness.text()->palette().color(QPalette::Base);

    QPalette dark = harness.view->palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    harness.view->setPalette(dark);
    harness.update();
    QCOMPARE(harness.coordinator()->renderID(), renderID + 1);
    QVERIFY(harness.text()->palette().color(QPalette::Base) != lightBase);
    QVERIFY(harness.text()->palette().color(QPalette::Base).lightness() < 128);
    harness.waitStyled();
}

void TestCodeTextView::paletteSwitchRestylesWithoutUpdate()
{
    Harness harness(QStringLiteral("+a\n b\n-c"));
    harness.inputs.rowKinds = {RowKind::addition, RowKind::context, RowKind::deletion};
    harness.make();
    harness.waitStyled();
    const quint64 renderID = harness.coordinator()->renderID();
    QCOMPARE(harness.coordinator()->styledTextApplier().styledText()->rows[0].background,
             Palette::color(Palette::Color::green, Palette::Appearance::light, 0.10));

    // The palette reaches the view without a new input record (as a system switch does).
    harness.view->setPalette(darkPalette(harness.view->palette()));
    QTRY_COMPARE(harness.coordinator()->renderID(), renderID + 1);
    harness.waitStyled();
    QCOMPARE(harness.coordinator()->styledTextApplier().styledText()->rows[0].background,
             Palette::color(Palette::Color::green, Palette::Appearance::dark, 0.15));
    QVERIFY(harness.text()->palette().color(QPalette::Base).lightness() < 128);
    // Settled: the view's own colour change does not render again.
    runQueuedCalls();
    QCOMPARE(harness.coordinator()->renderID(), renderID + 1);
}

QTEST_MAIN(TestCodeTextView)
#include "tst_codetextview.moc"
