// The code view's render pipeline, line index, geometry, scrolling and scroll synchronisation.
#include "codeviewharness.h"

#include "codeview/codelineindex.h"
#include "codeview/codeviewporttracker.h"
#include "codeview/overlays/commentmarkerbarview.h"
#include "codeview/overlays/diffsectionheaderbar.h"
#include "codeview/overlays/linenumbergutterview.h"
#include "codeview/scrollsyncgroup.h"
#include "foundation/lineends.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

// The table of rowEditReplacesOnlyItsRows_data() has a column of this type, and QTest keeps table
// cells by meta type, so RowEdit has to be known to the meta-type system before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(RowEdit)

namespace {

using RowKind = SideBySideDocument::RowKind;

// One code view on screen, with counters on its signals.
struct Harness : CodeViewHarness {
    // Both counters start before the view is made, because the constructor connects them and the
    // tests call make() afterwards. What the view signals while it is being set up is therefore
    // counted too, and a test that wants only later signals takes a snapshot first.
    int selectionCalls = 0;
    QList<int> topLines;

    // The lambdas are connected without a context object, so the connections end with the view and
    // not with the harness. They hold this, so a Harness has to stay where it was built and must
    // not be copied or moved.
    explicit Harness(const QString &text, CodeContentKind kind = CodeContentKind::diff)
        : CodeViewHarness(text, kind)
    {
        QObject::connect(view.get(), &CodeTextView::selectionChanged, [this] { ++selectionCalls; });
        QObject::connect(view.get(), &CodeTextView::firstVisibleLineChanged,
                         [this](int row) { topLines << row; });
    }
};

/// A family of DejaVu Sans Mono whose metrics carry a line gap, so that its rows are taller than
/// its glyphs: the font's file with the gap set and the family renamed, loaded from memory.
QString fontFamilyWithLeading()
{
    // The static local makes the font load once per process. Later calls return the same family
    // name, or the same empty string if the file could not be opened or the font was refused.
    static const QString family = [] {
        QFile file(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QByteArray data = file.readAll();
        // Font files are big-endian. The cast to quint8 matters because char may be signed: a byte
        // of 0xFF would otherwise widen to -1 and spoil the sum.
        const auto u16 = [&](qsizetype at) { return (quint8(data[at]) << 8) | quint8(data[at + 1]); };
        // The upper half is widened to quint32 before the shift, since u16 returns an int and a
        // half of 0x8000 or more shifted by 16 would not fit in one.
        const auto u32 = [&](qsizetype at) { return (quint32(u16(at)) << 16) | u16(at + 2); };
        // An sfnt file has its table count at byte 4 and its table records from byte 12, 16 bytes
        // each: the tag first, the table's offset 8 bytes in. Record 2 thus starts at 12 + 32 = 44
        // and its table offset is read at 52.
        for (int i = 0; i < u16(4); ++i) {
            const qsizetype record = 12 + 16 * i;
            const QByteArray tag = data.mid(record, 4);
            const qsizetype table = u32(record + 8);
            // hhea.lineGap and OS/2.sTypoLineGap: 200 font units.
            if (tag == "hhea" || tag == "OS/2") {
                // The line gap is a 16-bit field at byte 8 of hhea and at byte 72 of OS/2. Both
                // are set because which of the two supplies the leading depends on the font
                // engine. The high byte is 0 and 200 fits in the low one.
                const qsizetype at = table + (tag == "hhea" ? 8 : 72);
                data[at] = 0;
                data[at + 1] = char(200);
            }
        }
        // The name table can hold a name as UTF-16 big-endian, a zero byte before each of these
        // letters, or as single bytes, so both spellings are replaced. The two names are 16
        // characters long each, which keeps every table offset in the file valid. The new name
        // keeps a QFont from picking the installed font without the gap.
        QByteArray from;
        QByteArray to;
        for (const QChar c : QStringLiteral("DejaVu Sans Mono"))
            from.append('\0').append(char(c.unicode()));
        for (const QChar c : QStringLiteral("DejaVu Gaps Mono"))
            to.append('\0').append(char(c.unicode()));
        data.replace(from, to);
        data.replace("DejaVu Sans Mono", "DejaVu Gaps Mono");
        // A refused font gives a negative id and so an empty family, on which
        // oneRowHeightWithLeading() skips itself. value(0) gives an empty string as well if the
        // font brings no family.
        const int id = QFontDatabase::addApplicationFontFromData(data);
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

} // namespace

// QTest runs the private slots in the order declared here, and runs a slot once for each table row
// that the slot of the same name ending in _data adds. The class has no fields: the tests build
// their own views, so none depends on what an earlier one left behind, apart from process-wide
// things such as the clipboard and the loaded font.
class TestCodeTextView : public QObject {
    Q_OBJECT

private slots:
    void lineIndex_data();
    void lineIndex();
    void rowsAreLineEnds_data();
    void rowsAreLineEnds();
    void identicalUpdatesDoNothing();
    void newTextSupersedesRunningStylingPass();
    void coloursLostToAWorkerComeWithTheNextPass();
    void decorationChangeKeepsSelectionAndScroll();
    void rowEditReplacesOnlyItsRows_data();
    void rowEditReplacesOnlyItsRows();
    void fontSizeChangesAtOnce();
    void newTextWithoutFocusShowsTopLeft();
    void horizontalRangeFollowsWidth_data();
    void horizontalRangeFollowsWidth();
    void focusedRangeScrollsWithMargins();
    void aRedrawKeepsThePlaceAwayFromTheFocus_data();
    void aRedrawKeepsThePlaceAwayFromTheFocus();
    void largeTextShowsAtOnce();
    void rowsAreIndexedAcrossTurns();
    void decorationChangesWhileStyling_data();
    void decorationChangesWhileStyling();
    void scrollRequestsLandRows_data();
    void scrollRequestsLandRows();
    void scrollRequestIsHandledOncePerId();
    void scrollRequestMovesTheCursor();
    void geometryWithTopInset_data();
    void geometryWithTopInset();
    void oneRowHeightWithLeading();
    void rangeRectMatchesCursorRects();
    void wheelOverOverlaysScrollsText();
    void splitPanesStayInVerticalStep();
    void firstVisibleRowIsReportedOncePerTurn();
    void composerAnchorOfEmptyRowIsNone();
    void viewGoneWhileStylingRuns();
    void appearanceChangeRestyles();
    void paletteSwitchRestylesWithoutUpdate();
    void darkAppearanceReachesEveryOverlay();
    void headerBarsDrawTheirOwnSizeAndLook_data();
    void headerBarsDrawTheirOwnSizeAndLook();
};

void TestCodeTextView::lineIndex_data()
{
    // starts holds the offset of each row's first character, counted from 0, while row counts from
    // 1. In "ab\ncd" the terminator is at offset 2 and still belongs to row 1, so row 2 starts at
    // 3.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qsizetype>>("starts");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<int>("row");

    QTest::newRow("empty") << QString() << QList<qsizetype>{0} << qsizetype(0) << 1;
    QTest::newRow("one row") << QStringLiteral("abc") << QList<qsizetype>{0} << qsizetype(2) << 1;
    QTest::newRow("second row") << QStringLiteral("ab\ncd") << QList<qsizetype>{0, 3} << qsizetype(3) << 2;
    QTest::newRow("on terminator") << QStringLiteral("ab\ncd") << QList<qsizetype>{0, 3} << qsizetype(2) << 1;
    // Offset 6 is the end of the text, one past the last character. It maps to row 2, the last row
    // with a start of its own, because the index lists no row after a closing terminator.
    QTest::newRow("trailing terminator has no empty row")
        << QStringLiteral("ab\ncd\n") << QList<qsizetype>{0, 3} << qsizetype(6) << 2;
    // The characters are a, CR, LF, b, CR, LF, c at offsets 0 to 6. Offset 4 is the second CR,
    // which is part of row 2's terminator and so of row 2.
    QTest::newRow("CR LF is one terminator")
        << QStringLiteral("a\r\nb\r\nc") << QList<qsizetype>{0, 3, 6} << qsizetype(4) << 2;
    QTest::newRow("lone CR stays in its row")
        << QStringLiteral("a\rb") << QList<qsizetype>{0} << qsizetype(2) << 1;
    // The emoji takes two UTF-16 units, at 0 and 1. The x is then at 2, the terminator at 3 and
    // row 2 starts at 4; counting code points would give 3.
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

    // Indexed in pieces, as the view loads a large text, it is the same, wherever they end.
    for (qsizetype step = 1; step <= text.size() + 1; ++step) {
        CodeLineIndex pieces;
        for (qsizetype upTo = 0; !pieces.isComplete(); upTo += step)
            pieces.extend(text, upTo);
        QCOMPARE(pieces.starts(), starts);
        // The loop goes one row beyond the last start, so that the two indexes must also agree on
        // the end of a row that they do not list.
        for (int r = 1; r <= starts.size() + 1; ++r)
            QCOMPARE(pieces.end(r), index.end(r));
    }

    // The view's index is the same, and so is its last row.
    Harness harness(text);
    harness.make();
    // These hold straight after make(), without turning the event loop, because texts this short
    // are indexed at once. rowsAreIndexedAcrossTurns() covers the ones that are not.
    QCOMPARE(harness.text()->lineIndex().starts(), starts);
    QCOMPARE(harness.text()->lineNumber(offset), row);
    QCOMPARE(harness.text()->lastRow(), int(starts.size()));
}

void TestCodeTextView::rowsAreLineEnds_data()
{
    // Only LF and CR LF end a row. The other four stay inside row 3, though text engines may break
    // a line at them, and that would push every later row down by one.
    QTest::addColumn<QString>("separator");
    QTest::newRow("LF") << QStringLiteral("\n");
    QTest::newRow("CR LF") << QStringLiteral("\r\n");
    QTest::newRow("lone CR") << QStringLiteral("\r");
    QTest::newRow("line separator") << QStringLiteral("\u2028");
    QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
    QTest::newRow("next line") << QStringLiteral("\u0085");
}

void TestCodeTextView::rowsAreLineEnds()
{
    // Row 3 holds the separator; a comment marker on row 30 must sit on row 30 of the text.
    QFETCH(QString, separator);
    const QString text =
        QStringLiteral("one\ntwo\nthree") + separator + QStringLiteral("more\n") + numberedRows(40);
    Harness harness(text);
    harness.inputs.render.commentedLineRanges = {{30, 30}};
    harness.make();
    const qsizetype rows = LineEnds::rowCount(text);
    QCOMPARE(harness.text()->rowCount(), int(rows));
    QCOMPARE(harness.overlays()->gutter()->totalRows(), int(rows));
    // The separator is shown as a symbol in its row, so every row below it stays where the
    // overlays put it.
    const QString row3 = harness.text()->rowText(3);
    // The shown row is exactly as long as the text's own: with a lone CR that is 5 + 1 + 4 = 10.
    // One symbol for one character keeps offsets in the shown row equal to offsets in the text.
    // Separators ending in LF are left out, since there row 3 is just "three".
    if (!separator.endsWith(u'\n'))
        QCOMPARE(row3.size(), QStringLiteral("three").size() + separator.size() + 4);
    for (const QChar breaking : {QChar(u'\r'), QChar(u'\u2028'), QChar(u'\u2029')})
        QVERIFY(!row3.contains(breaking));
    // cursorRect() measures from the viewport's top left and rowTop() from that of the text
    // widget, so the viewport's offset has to be added before the two can be compared.
    const QRect caret = harness.text()->cursorRect(harness.rowStart(30));
    const QPoint viewport = harness.text()->viewport()->mapTo(harness.text(), QPoint(0, 0));
    QCOMPARE(harness.text()->rowTop(30), qreal(caret.top() + viewport.y()));
    QCOMPARE(harness.overlays()->commentMarkers().at(0)->y(), qRound(harness.text()->rowTop(30)) + 1);

    // Copying gives the text's own characters back.
    harness.text()->selectAll();
    harness.text()->copy();
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void TestCodeTextView::identicalUpdatesDoNothing()
{
    Harness harness(numberedRows(300));
    harness.inputs.render.rowKinds = QList<RowKind>(300, RowKind::context);
    harness.inputs.render.commentedLineRanges = {{3, 4}};
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(40);
    // The first visible row is reported in a later turn than the scroll. Delivering that report
    // here puts it into the baseline below; otherwise it would arrive in the final
    // runQueuedCalls() and look like an effect of the identical update.
    QCoreApplication::processEvents();

    const quint64 renderID = harness.renderer()->renderID();
    const int installs = harness.renderer()->textShowCount();
    const int selectionCalls = harness.selectionCalls;
    const int topLineCalls = int(harness.topLines.size());

    harness.update();
    // Effects that the update may have put off to a later turn have to show up before the
    // comparisons, or a queued signal would be missed.
    runQueuedCalls();

    QCOMPARE(harness.renderer()->renderID(), renderID);
    QCOMPARE(harness.renderer()->textShowCount(), installs);
    QCOMPARE(harness.selectionCalls, selectionCalls);
    QCOMPARE(harness.topLines.size(), topLineCalls);
    QCOMPARE(harness.top(), 40);
}

void TestCodeTextView::coloursLostToAWorkerComeWithTheNextPass()
{
    // Its first stream loses every request to a dying worker; later ones colour every row.
    class LosingHighlighter : public SyntaxHighlighter {
    public:
        void setIgnoreIllegals(bool) override {}
        bool setTheme(const QString &) override { return true; }
        // Each row gets one red format from column 0 over its whole length. coloured() below looks
        // for exactly this red, so it can tell a coloured row from a plain one.
        std::optional<StyledText> highlight(const QString &text, const std::optional<QString> &) override
        {
            StyledText styled = StyledText::plain(text);
            const QList<LineEnds::Row> rows = LineEnds::rows(text);
            QTextCharFormat red;
            red.setForeground(QColor(200, 0, 0));
            for (qsizetype i = 0; i < rows.size(); ++i)
                styled.rows[i].formats.append({0, int(rows[i].length), red});
            return styled;
        }
        void highlightStream(Stream &stream) override
        {
            // The count is compared before it goes up, so only the first stream sees 0 and takes
            // the losing path. The field needs no lock as long as one worker runs this
            // highlighter's streams one after another.
            if (m_streams++ > 0)
                return SyntaxHighlighter::highlightStream(stream);
            qsizetype index = 0;
            // index numbers the requests of the stream from 0. Each is marked as lost and then
            // answered with no result, so the stream gets an answer for every request and the
            // renderer can tell a lost one from one that simply has no colours.
            while (stream.isWanted() && stream.next()) {
                stream.lostToWorker(index);
                stream.take(index++, std::nullopt);
            }
        }

    private:
        int m_streams = 0;
    };
    Harness harness(QStringLiteral("int a;\nint b;"));
    harness.inputs.render.highlightSpans = {
        CodeHighlightSpan{1, 2, QStringLiteral("c"), std::nullopt, std::nullopt}};
    // A unique_ptr captured directly would make the lambda move-only. The shared holder keeps it
    // copyable, and the job moves the highlighter out of it into the worker, so the job has its
    // effect only on the first run.
    auto holder = std::make_shared<std::unique_ptr<SyntaxHighlighter>>(std::make_unique<LosingHighlighter>());
    // Submitted before make() brings the first render, so that the first styling pass already
    // meets this highlighter. It is handed over inside a job because the worker's highlighter
    // belongs to the render queue.
    harness.renderer()->renderQueue()->submit(
        [holder](CodeRenderQueue::Worker &worker) { worker.highlighter = std::move(*holder); });
    // The delay has to be shortened before make(), since the very first pass loses its colours and
    // schedules the repeat. With it short, the QTRY checks below do not run into their timeout.
    harness.renderer()->setFirstRestyleDelayForTesting(10);
    QSignalSpy heldUp(harness.renderer(), &CodeRenderer::highlighterHeldUpChanged);
    harness.make();
    harness.waitStyled();
    // The checks go from the outside in: no rows before the first pass, then an empty row list,
    // then a plain row without formats. Only after them may first() be read, which needs a
    // non-empty list.
    const auto coloured = [&] {
        const StyledTextApplier &applier = harness.renderer()->styledTextApplier();
        if (!applier.hasRows() || applier.rows().size() < 1)
            return false;
        const QList<QTextLayout::FormatRange> formats = applier.rows().formats(0);
        return !formats.isEmpty() && formats.first().format.foreground().color() == QColor(200, 0, 0);
    };
    // The pass that lost its colours leaves the rows plain and runs again by itself.
    QTRY_VERIFY(coloured());
    QVERIFY(!harness.renderer()->isRestyleScheduled());
    // Held up from the pass that lost them until the pass that brought them.
    QTRY_VERIFY(!harness.renderer()->isHighlighterHeldUp());
    // The spy was set up before make(), so it holds both changes: true when the colours were lost
    // and false when they arrived. A third would mean that the state flickered in between.
    QCOMPARE(heldUp.count(), 2);
    QCOMPARE(heldUp.first().first().toBool(), true);
}

void TestCodeTextView::newTextSupersedesRunningStylingPass()
{
    Harness harness(numberedRows(20, QStringLiteral("first")));
    harness.make();
    harness.waitStyled();

    // Hold the render queue so that the next two renders queue up behind a running job.
    RenderQueueHold hold(harness.renderer()->renderQueue());
    harness.inputs.render.text = numberedRows(20, QStringLiteral("second"));
    harness.update();
    // The ID of the render for the second text, which cannot run while the queue is held. The
    // third text must take the next number, and that is the only generation allowed to reach the
    // view.
    const quint64 superseded = harness.renderer()->renderID();
    harness.inputs.render.text = numberedRows(20, QStringLiteral("third"));
    harness.update();
    QCOMPARE(harness.renderer()->renderID(), superseded + 1);
    hold.release();

    harness.waitStyled();
    QCOMPARE(harness.renderer()->styledGeneration(), superseded + 1);
    QCOMPARE(harness.text()->rowText(1), QStringLiteral("third 1"));
    // Nothing arrives later for the superseded text.
    harness.renderer()->renderQueue()->waitForIdle();
    // waitForIdle() ends the jobs, but what they posted to this thread is delivered only when its
    // queued calls run. Without this step a late result for the second text would go unseen.
    runQueuedCalls();
    QCOMPARE(harness.renderer()->styledGeneration(), superseded + 1);
}

void TestCodeTextView::decorationChangeKeepsSelectionAndScroll()
{
    Harness harness(numberedRows(400));
    harness.inputs.render.rowKinds = QList<RowKind>(400, RowKind::context);
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(120);
    // The selection runs from row 126 into row 128, inside the view once the scroll bar is at 120,
    // and crosses rows that get a comment tint. It would be lost if the text were set again.
    const CodeTextArea::TextCursor cursor{harness.rowStart(126) + 2, harness.rowStart(128) + 3};
    harness.text()->setTextCursor(cursor);
    const int installs = harness.renderer()->textShowCount();

    // rowKinds counts from 0 and commentedLineRanges from 1. Index 130 is therefore row 131, and
    // rows 126 to 127 are indexes 125 and 126 of the applier. Index 129, next to the addition, has
    // neither and must stay without a background.
    harness.inputs.render.rowKinds[130] = RowKind::addition;
    harness.inputs.render.commentedLineRanges = {{126, 127}};
    harness.update();
    harness.waitStyled();

    QCOMPARE(harness.renderer()->textShowCount(), installs);
    QCOMPARE(harness.top(), 120);
    QCOMPARE(harness.text()->textCursor(), cursor);
    // The new tints reach the rows without a new text.
    const StyledTextApplier &applier = harness.renderer()->styledTextApplier();
    QVERIFY(applier.rowBackground(130).has_value());
    QVERIFY(applier.rowBackground(125).has_value());
    QVERIFY(!applier.rowBackground(129).has_value());
}

void TestCodeTextView::rowEditReplacesOnlyItsRows_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<RowEdit>("edit");
    QTest::addColumn<bool>("edits"); // false: the text is shown as a new one

    const QStringList rows = numberedRows(300).split(u'\n');
    // first counts from 1, as in RowEdit. With first 101, count 2 and five new rows, indexes 100
    // and 101 are removed and the new rows go in at 100 to 104, which turns 300 rows into 303.
    const auto replaced = [](QStringList lines, int first, int count, const QStringList &with) {
        lines.remove(first - 1, count);
        for (qsizetype i = 0; i < with.size(); ++i)
            lines.insert(first - 1 + i, with.at(i));
        return lines.join(u'\n');
    };
    const QString text = rows.join(u'\n');
    const QStringList five{"new 1", "new 2", "new 3", "new 4", "new 5"};
    QTest::newRow("more rows") << text << replaced(rows, 101, 2, five) << RowEdit{101, 2, 5} << true;
    QTest::newRow("fewer rows") << text << replaced(rows, 101, 50, {"new"}) << RowEdit{101, 50, 1} << true;
    QTest::newRow("the first rows") << text << replaced(rows, 1, 3, five) << RowEdit{1, 3, 5} << true;
    QTest::newRow("the last rows") << text << replaced(rows, 299, 2, {"end"}) << RowEdit{299, 2, 1} << true;
    // Here the empty row after the closing terminator counts as row 301. The edit therefore
    // replaces two rows, 300 and 301, by two, "end" and the empty one, although replaced() itself
    // starts from the 300 rows without the terminator.
    QTest::newRow("ending in a terminator")
        << text + u'\n' << replaced(rows, 300, 1, {"end", ""}) << RowEdit{300, 2, 2} << true;
    QStringList crlf = rows;
    // The last row gets no CR, because join() puts no LF after it and a CR there would be a
    // character of the row and not part of a terminator.
    for (qsizetype i = 0; i + 1 < crlf.size(); ++i)
        crlf[i] += u'\r';
    QTest::newRow("CR LF rows") << crlf.join(u'\n') << replaced(crlf, 50, 2, {"new\r"}) << RowEdit{50, 2, 1}
                                << true;
    // Five rows are put in but the edit speaks of four. An edit that does not lead from the old
    // text to the new one must not be applied; the view falls back to showing the whole text anew.
    QTest::newRow("not the edit it says")
        << text << replaced(rows, 101, 2, five) << RowEdit{101, 2, 4} << false;
    QTest::newRow("other rows before the edit")
        << text << replaced(rows, 101, 2, five).replace(QStringLiteral("row 7\n"), QStringLiteral("row 8\n"))
        << RowEdit{101, 2, 5} << false;
    // "row 207" and "row 208" have the same length, so all row starts agree with the edit and only
    // a comparison of the characters finds the difference. The next case changes the length
    // instead, which moves every later row by one character.
    QTest::newRow("other rows after the edit")
        << text
        << replaced(rows, 101, 2, five).replace(QStringLiteral("row 207\n"), QStringLiteral("row 208\n"))
        << RowEdit{101, 2, 5} << false;
    QTest::newRow("rows of another length after it")
        << text
        << replaced(rows, 101, 2, five).replace(QStringLiteral("row 207\n"), QStringLiteral("row 2077\n"))
        << RowEdit{101, 2, 5} << false;
}

void TestCodeTextView::rowEditReplacesOnlyItsRows()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(RowEdit, edit);
    QFETCH(bool, edits);
    // Every third row a hunk break, so that rows carry formats of their own.
    const auto kinds = [](const QString &text) {
        QList<RowKind> result;
        // The kind depends on the row's place, so an edit can change it for rows it only moves.
        // When 50 rows give way to one, row 151 (index 150, a hunk break) becomes row 102 (index
        // 101, context). Rows below the edit must then be restyled and not just shifted.
        for (qsizetype i = 0; i < LineEnds::rowCount(text); ++i)
            result.append(i % 3 == 0 ? RowKind::hunkBreak : RowKind::context);
        return result;
    };
    Harness harness(before);
    harness.inputs.render.rowKinds = kinds(before);
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(40);
    QCoreApplication::processEvents();
    const int installs = harness.renderer()->textShowCount();

    harness.inputs.render.text = after;
    harness.inputs.render.rowKinds = kinds(after);
    harness.inputs.rowEdit = edit;
    harness.update();
    // An applied edit leaves the install count as it was, while a refused one counts as exactly
    // one new text.
    QCOMPARE(harness.renderer()->textShowCount(), edits ? installs : installs + 1);
    // The scroll position is a number of rows above the view, and it stays 40 even where the edit
    // lies above it, as with the first rows. A text shown as new starts at the top again.
    QCOMPARE(harness.top(), edits ? 40 : 0);
    QCOMPARE(harness.text()->text(), after);
    const CodeLineIndex whole(after);
    QCOMPARE(harness.text()->lineIndex().starts(), whole.starts());
    for (int row = 1; row <= whole.starts().size() + 1; ++row)
        QCOMPARE(harness.text()->lineIndex().end(row), whole.end(row));
    QCOMPARE(harness.text()->rowCount(), int(LineEnds::rowCount(after)));
    harness.waitStyled();

    // Styled as a view that shows the new text from the start, down to the formats of the rows in view.
    Harness fresh(after);
    // The fresh view gets the same kinds, so any difference in the rows comes from the edited view
    // having kept, moved or dropped a format wrongly.
    fresh.inputs.render.rowKinds = harness.inputs.render.rowKinds;
    fresh.make();
    fresh.waitStyled();
    const StyledTextApplier::Rows &styled = harness.renderer()->styledTextApplier().rows();
    QCOMPARE(styled, fresh.renderer()->styledTextApplier().rows());
    // visibleRows() counts from 1 and the applier's rows from 0, hence row - 1. The formats are
    // compared with what the text area really holds, and only for rows in view, since others need
    // not have received theirs yet.
    const auto [first, last] = harness.text()->visibleRows();
    for (int row = first; row <= last; ++row)
        QCOMPARE(harness.text()->rowFormats(row), styled.at(row - 1).formats);
}

void TestCodeTextView::fontSizeChangesAtOnce()
{
    Harness harness(numberedRows(50));
    harness.make();
    harness.waitStyled();
    const int installs = harness.renderer()->textShowCount();
    // Taken before the update, because the row height has to follow the font within update()
    // itself. Geometry such as overlays and scroll range would otherwise be worked out with the
    // old height until styling is done.
    const qreal rowHeight = harness.text()->rowHeight();

    harness.inputs.render.fontSize = 20;
    harness.update();
    // Before the background pass: the new font is already in place, the text was not rebuilt.
    QCOMPARE(harness.text()->font().pointSizeF(), 20.0);
    QVERIFY(harness.text()->rowHeight() > rowHeight);
    QCOMPARE(harness.renderer()->textShowCount(), installs);
    harness.waitStyled();
    QCOMPARE(harness.renderer()->textShowCount(), installs);
}

void TestCodeTextView::horizontalRangeFollowsWidth_data()
{
    QTest::addColumn<int>("longestRow");
    QTest::addColumn<int>("firstWidth");
    QTest::addColumn<int>("secondWidth");
    // The text area lays nothing out again on a new width: the range must still be the widest
    // row less the view, whatever width the view had before.
    QTest::newRow("short rows, narrower") << 20 << 1200 << 500;
    QTest::newRow("short rows, wider") << 20 << 500 << 1200;
    QTest::newRow("long row, narrower") << 150 << 1200 << 500;
    QTest::newRow("long row, wider") << 150 << 500 << 1200;
    // Here the view is meant to be wider than the longest row, so the difference in
    // expectedMaximum turns negative and is cut off at 0: there is nothing to scroll.
    QTest::newRow("long row, wider than it") << 150 << 500 << 2400;
}

void TestCodeTextView::horizontalRangeFollowsWidth()
{
    QFETCH(int, longestRow);
    QFETCH(int, firstWidth);
    QFETCH(int, secondWidth);
    // The text comes while the view is on screen, as a review's does.
    Harness harness(QStringLiteral("first"));
    harness.make(QSize(firstWidth, 900));
    harness.waitStyled();
    // The separate line feed matters: numberedRows() does not end in one, and the letters would
    // otherwise lengthen row 40. As it is they form row 41, and even 20 of them are longer than
    // any "row N" before it.
    harness.inputs.render.text = numberedRows(40) + QLatin1Char('\n') + QString(longestRow, QLatin1Char('w'));
    harness.update();
    harness.waitStyled();
    // Worked out anew on each call, because the viewport's width changes while QTRY_VERIFY2 waits.
    // The scrollable width is the widest row plus an inset on both sides less the viewport; the
    // tolerance of 2 below allows for rounding to whole pixels.
    auto expectedMaximum = [&] {
        const QFontMetricsF metrics(harness.text()->font());
        const qreal widest = metrics.horizontalAdvance(QString(longestRow, QLatin1Char('w')));
        return std::max(0.0, widest + 2 * CodeTextArea::textInset - harness.text()->viewport()->width());
    };
    QTRY_VERIFY2(std::abs(harness.text()->horizontalScrollBar()->maximum() - expectedMaximum()) <= 2,
                 qPrintable(QString::number(harness.text()->horizontalScrollBar()->maximum())));
    harness.view->resize(secondWidth, 900);
    QTRY_VERIFY2(std::abs(harness.text()->horizontalScrollBar()->maximum() - expectedMaximum()) <= 2,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(harness.text()->horizontalScrollBar()->maximum())
                                .arg(expectedMaximum())));
}

void TestCodeTextView::newTextWithoutFocusShowsTopLeft()
{
    // The x characters continue row 500, which gives the view a long row and so a horizontal
    // range. Without one the scroll to 100 would be cut to 0 and the reset could not be seen.
    Harness harness(numberedRows(500) + QString(300, QLatin1Char('x')));
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(200);
    harness.text()->horizontalScrollBar()->setValue(100);

    harness.inputs.render.text = numberedRows(600) + QString(300, QLatin1Char('y'));
    harness.update();
    QCOMPARE(harness.top(), 0);
    QCOMPARE(harness.text()->horizontalScrollBar()->value(), 0);

    harness.inputs.render.text = numberedRows(700);
    // The focus comes in the same update as the text, so it has to be applied to the new rows: row
    // 400 is beyond neither text, but the position wanted is no longer the top. Row 400 at the
    // very top would be position 399, so a value between 300 and 400 leaves it below some rows of
    // context.
    harness.inputs.render.focusedLineRange = RowRange{400, 402};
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

    harness.inputs.render.focusedLineRange = RowRange{500, 500};
    harness.update();
    const int top = harness.top();
    // Row 500 is block 499: visible, with at least 90 points of rows below it.
    QVERIFY(499 >= top);
    // The last whole row in view is top + visibleRows, so the bracket is the number of rows below
    // row 500. With top 480 and 40 visible rows that is 20. One row height is allowed for, since
    // the view scrolls by whole rows.
    QVERIFY((top + visibleRows - 500) * rowHeight >= 90 - rowHeight);

    // Moving the focus to a row that is already visible with its margins does not scroll.
    harness.inputs.render.focusedLineRange = RowRange{490, 490};
    harness.update();
    QCOMPARE(harness.top(), top);
}

void TestCodeTextView::aRedrawKeepsThePlaceAwayFromTheFocus_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("scrolls"); // to the focused row
    QTest::newRow("larger font") << QStringLiteral("font") << false;
    QTest::newRow("other comments") << QStringLiteral("comments") << false;
    QTest::newRow("styling no longer deferred") << QStringLiteral("styling") << false;
    QTest::newRow("rows of the text replaced") << QStringLiteral("edit") << false;
    QTest::newRow("another focused row") << QStringLiteral("focus") << true;
}

void TestCodeTextView::aRedrawKeepsThePlaceAwayFromTheFocus()
{
    QFETCH(QString, change);
    QFETCH(bool, scrolls);
    Harness harness(numberedRows(1000));
    // In this case the view starts with its styling put off, so that clearing the flag later is
    // the only change. In the others the flag is false throughout.
    harness.inputs.render.stylingDeferred = change == QLatin1String("styling");
    harness.make();
    // The focus is given after make() and followed by a scroll away from it. The view must
    // remember that it has already gone to this row, or any later update would pull the reader
    // back.
    harness.inputs.render.focusedLineRange = RowRange{800, 800};
    harness.update();
    QVERIFY(harness.top() > 700);
    // The reader scrolls far from the focused row.
    harness.text()->verticalScrollBar()->setValue(100);

    if (change == QLatin1String("font")) {
        harness.inputs.render.fontSize = 17;
    } else if (change == QLatin1String("comments")) {
        harness.inputs.render.commentedLineRanges = {{300, 302}};
    } else if (change == QLatin1String("styling")) {
        harness.inputs.render.stylingDeferred = false;
    } else if (change == QLatin1String("edit")) {
        // Row 500 replaced by two rows, far below the place and above the focused row, which
        // the owner moves with its text.
        harness.inputs.render.text.replace(QStringLiteral("row 500\n"),
                                           QStringLiteral("row 500a\nrow 500b\n"));
        harness.inputs.rowEdit = RowEdit{500, 1, 2};
        // One row became two above the focus, so the old row 800 is now 800 - 1 + 2 = 801. The
        // number differs but the row is the same, and a plain comparison of the ranges would take
        // it for a new focus and scroll.
        harness.inputs.render.focusedLineRange = RowRange{801, 801};
    } else {
        harness.inputs.render.focusedLineRange = RowRange{600, 600};
    }
    harness.update();
    // A scroll that is put off to a later turn has to happen before the position is read,
    // otherwise the cases that must not scroll would pass too early.
    runQueuedCalls();
    if (scrolls)
        QVERIFY2(harness.top() > 500 && harness.top() < 600, qPrintable(QString::number(harness.top())));
    else
        QCOMPARE(harness.top(), 100);
}

void TestCodeTextView::largeTextShowsAtOnce()
{
    // Every row is there in the turn that brings the text, and a far focused row is in view.
    const int rows = 60'000;
    Harness harness(numberedRows(rows, QStringLiteral("a fairly long row of text number")));
    harness.inputs.render.focusedLineRange = RowRange{50'000, 50'000};
    harness.make();
    // Nothing turns the event loop between make() and these checks, so they hold for what make()
    // itself has done. Row 50,000 at the very top would be position 49,999, hence the upper bound.
    QCOMPARE(harness.text()->rowCount(), rows);
    QCOMPARE(harness.text()->rowText(rows), QStringLiteral("a fairly long row of text number 60000"));
    QVERIFY2(harness.top() > 49'000 && harness.top() < 50'000, qPrintable(QString::number(harness.top())));
    harness.waitStyled();
}

void TestCodeTextView::rowsAreIndexedAcrossTurns()
{
    // Rows asked for before the text is indexed are right; the rest is indexed in later turns,
    // and the widest row then sets the horizontal range.
    QStringList rows;
    for (int i = 1; i <= 60'000; ++i)
        rows.append(QStringLiteral("row %1").arg(i) + (i % 2 ? QStringLiteral("\r") : QString()));
    // The widest row comes last, so its width can be known only when the whole text has been
    // indexed. That is what lets the horizontal range below serve as a sign of completion.
    rows.last() = QString(400, QLatin1Char('w'));
    const QString text = rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
    const CodeLineIndex whole(text);
    // The text area is used alone, without a renderer or overlays, so only its own indexing is at
    // work.
    CodeTextArea area;
    area.resize(800, 600);
    area.show();
    area.showText(text, CodeTextArea::viewFont(12));
    // The closing terminator gives one empty row more than the 60,000 written. It starts at the
    // end of the text, as the check of row 60,001 shows, but the index has no start for it, so
    // starts() has 60,000 entries.
    QCOMPARE(area.rowCount(), 60'001);
    // Row 45,001 is odd and so ends in CR LF; the CR is part of the terminator and not of the
    // row's text. The rows asked for here lie far into the text, so the index has to run ahead to
    // them on request.
    QCOMPARE(area.rowText(45'001), QStringLiteral("row 45001"));
    QCOMPARE(area.rowStart(55'000), whole.start(55'000));
    QCOMPARE(area.lineNumber(whole.start(50'000) + 3), 50'000);
    QCOMPARE(area.rowStart(60'001), text.size());
    // The event loop has not run since showText(), so the long last row is not measured yet.
    // QTRY_VERIFY then turns the loop, in which the remaining pieces are indexed and the range
    // grows.
    QCOMPARE(area.horizontalScrollBar()->maximum(), 0);
    QTRY_VERIFY(area.horizontalScrollBar()->maximum() > 2000);
    QCOMPARE(area.lineIndex().starts(), whole.starts());
}

void TestCodeTextView::decorationChangesWhileStyling_data()
{
    QTest::addColumn<QString>("change");
    for (const char *change : {"comment", "focus", "font size"})
        QTest::newRow(change) << QString::fromLatin1(change);
}

void TestCodeTextView::decorationChangesWhileStyling()
{
    QFETCH(QString, change);
    Harness harness(numberedRows(20));
    harness.make();
    harness.waitStyled();

    harness.inputs.render.text = numberedRows(60'000, QStringLiteral("a fairly long row of text number"));
    harness.update();
    // The same text with other decorations: the text stays, its styling goes on.
    if (change == QLatin1String("comment"))
        harness.inputs.render.commentedLineRanges = {{3, 4}};
    else if (change == QLatin1String("focus"))
        harness.inputs.render.focusedLineRange = RowRange{10, 10};
    else
        harness.inputs.render.fontSize = 15;
    // Taken after the first update, so the installation of the large text is already counted. The
    // second update follows without a turn of the event loop, while the styling of that text is
    // still to be finished.
    const int installs = harness.renderer()->textShowCount();
    harness.update();
    harness.waitStyled();
    QCOMPARE(harness.renderer()->textShowCount(), installs);
    QCOMPARE(harness.text()->rowCount(), 60'000);
    QCOMPARE(harness.text()->rowText(60'000), QStringLiteral("a fairly long row of text number 60000"));
}

void TestCodeTextView::scrollRequestsLandRows_data()
{
    QTest::addColumn<bool>("withRowKinds");
    QTest::addColumn<int>("row");
    QTest::addColumn<std::optional<int>>("rowsBelowTop");
    QTest::addColumn<int>("top");

    // The view scrolls by whole rows: top is the number of rows above the visible area.
    const std::optional<int> toTop;
    // A typed empty optional is used because the column is std::optional<int> and QTest checks the
    // type of each cell; std::nullopt alone would be of another type.
    QTest::newRow("row 1 shows the very top") << true << 1 << toTop << 0;
    QTest::newRow("file header row at the top") << true << 101 << toTop << 100;
    // Row 150 at the top would be position 149. The pinned header covers two rows, as many as a
    // file header has here, so the view stops at 149 - 2 = 147. A file header row needs no such
    // room, and a source view has no header.
    QTest::newRow("diff row under the sticky header") << true << 150 << toTop << 147;
    QTest::newRow("source row at the top") << false << 150 << toTop << 149;
    // A row that does not exist leaves the view where the test put it before the request, at 20.
    QTest::newRow("row beyond the text") << true << 5000 << toTop << 20;
    // Kept at a height: exactly that many rows below the first visible one, header or not.
    QTest::newRow("diff row kept 5 rows down") << true << 150 << std::optional(5) << 144;
    QTest::newRow("file header kept 7 rows down") << true << 101 << std::optional(7) << 93;
    QTest::newRow("kept at the top row") << true << 150 << std::optional(0) << 149;
    QTest::newRow("kept lower than the text allows") << true << 4 << std::optional(10) << 0;
    QTest::newRow("kept row beyond the text") << true << 5000 << std::optional(3) << 20;
}

void TestCodeTextView::scrollRequestsLandRows()
{
    QFETCH(bool, withRowKinds);
    QFETCH(int, row);
    QFETCH(std::optional<int>, rowsBelowTop);
    QFETCH(int, top);
    Harness harness(numberedRows(1000));
    if (withRowKinds) {
        harness.inputs.render.rowKinds = QList<RowKind>(1000, RowKind::context);
        // Indexes 100 and 101 are rows 101 and 102, the two rows of one file header. Row 101 is
        // the one the table asks for.
        harness.inputs.render.rowKinds[100] = harness.inputs.render.rowKinds[101] = RowKind::fileHeader;
    }
    harness.make();
    harness.waitStyled();
    harness.text()->verticalScrollBar()->setValue(20);
    harness.text()->horizontalScrollBar()->setValue(harness.text()->horizontalScrollBar()->maximum());

    harness.inputs.scrollRequest =
        rowsBelowTop ? CodeScrollRequest::keeping(row, *rowsBelowTop) : CodeScrollRequest::make(row);
    harness.update();
    QCOMPARE(harness.top(), top);
    // Kept rows leave the horizontal position alone; rows brought to the top go back to the left edge.
    const QScrollBar *horizontal = harness.text()->horizontalScrollBar();
    // A request for a row beyond the text is the only one that ends at 20. Without a height to
    // keep, it moves nothing, so neither expectation for the horizontal position applies to it and
    // the check is left out.
    if (rowsBelowTop || top != 20)
        QCOMPARE(horizontal->value(), rowsBelowTop ? horizontal->maximum() : 0);
}

void TestCodeTextView::scrollRequestIsHandledOncePerId()
{
    Harness harness(numberedRows(1000));
    harness.inputs.scrollRequest = CodeScrollRequest::make(300);
    harness.make();
    QCOMPARE(harness.top(), 299);

    harness.text()->verticalScrollBar()->setValue(10);
    harness.inputs.render.commentedLineRanges = {{1, 1}}; // some other change, same request
    harness.update();
    QCOMPARE(harness.top(), 10);

    // The row is the same as before but make() gives a new request, and that alone makes the view
    // scroll again. Requests must therefore be told apart by their ID and not by their row, or a
    // second jump to the same place would do nothing.
    harness.inputs.scrollRequest = CodeScrollRequest::make(300);
    harness.update();
    QCOMPARE(harness.top(), 299);
}

void TestCodeTextView::scrollRequestMovesTheCursor()
{
    // After a jump, Page Down goes on from the row jumped to, not from where the cursor was.
    Harness harness(numberedRows(2000), CodeContentKind::source);
    harness.make();
    // Key events reach the text as they would from a user only if it has the focus, and it is the
    // text's own cursor that Page Down moves.
    harness.text()->setFocus();
    harness.inputs.scrollRequest = CodeScrollRequest::make(1200);
    harness.update();
    QCOMPARE(harness.top(), 1199);
    QCOMPARE(harness.text()->lineNumber(harness.text()->textCursor().position), 1200);
    QTest::keyClick(harness.text(), Qt::Key_PageDown);
    // If the cursor had stayed in row 1, Page Down would move it one page from there and the view
    // would follow it back near the top, far below 1199.
    QVERIFY2(harness.top() >= 1199, qPrintable(QString::number(harness.top())));
}

void TestCodeTextView::geometryWithTopInset_data()
{
    QTest::addColumn<qreal>("topInset");
    QTest::newRow("no inset") << 0.0;
    QTest::newRow("review pane") << 10.0;
    QTest::newRow("explorer") << 58.0;
}

void TestCodeTextView::geometryWithTopInset()
{
    QFETCH(qreal, topInset);
    const int rows = 600;
    Harness harness(numberedRows(rows));
    harness.inputs.topInset = topInset;
    harness.inputs.render.rowKinds = QList<RowKind>(rows, RowKind::context);
    harness.inputs.render.rowKinds[0] = harness.inputs.render.rowKinds[1] = RowKind::fileHeader;
    harness.inputs.render.commentedLineRanges = {{5, 6}, {160, 160}};
    harness.inputs.sectionHeaders = {DiffSectionHeaderModel{QStringLiteral("a"), 1, QStringLiteral("a")}};
    harness.inputs.composerAnchorLines = RowRange{160, 161};
    // Holds the last anchor reported. The view reports it in a later turn, so the checks below use
    // QTRY and test that there is one before they read it.
    std::optional<QRectF> anchor;
    QObject::connect(harness.view.get(), &CodeTextView::composerAnchorChanged,
                     [&](const std::optional<QRectF> &rect) { anchor = rect; });
    harness.make();
    CodeTextArea *text = harness.text();
    const QPoint viewport = text->viewport()->mapTo(text, QPoint(0, 0));
    // The inset is made by placing the viewport lower inside the text widget. All overlay
    // positions below are in the widget's coordinates, which is why textTop adds this offset to a
    // rectangle measured from the viewport.
    QCOMPARE(viewport.y(), int(topInset));
    // Where the text area paints a row, in the view's coordinates.
    const auto textTop = [&](int row) {
        return text->cursorRect(harness.rowStart(row)).top() + viewport.y();
    };

    // Unscrolled: the first row right below the inset and the margin; overlays on their rows.
    QCOMPARE(textTop(1), int(topInset) + CodeTextArea::textInset);
    QCOMPARE(harness.overlays()->commentMarkers().at(0)->y(), textTop(5) + 1);
    DiffSectionHeaderBar *bar = harness.overlays()->headerBars().value(QStringLiteral("a"));
    QVERIFY(bar);
    QCOMPARE(bar->y(), textTop(1) + 3);

    // A scroll request lands its row at the top of the visible text, under the sticky header.
    harness.inputs.scrollRequest = CodeScrollRequest::make(150);
    harness.update();
    // 147 rows are above the view, so row 148 is the first one, right at the inset. The requested
    // row 150 lies two rows further down, where the pinned header bar no longer covers it.
    QCOMPARE(harness.top(), 147);
    QCOMPARE(textTop(148), int(topInset));
    QTRY_COMPARE(harness.view->viewportTracker()->lastEmittedTopLine(), std::optional<int>(148));
    // The header bar pins 6 points below the inset; the marker follows its row.
    QCOMPARE(bar->y(), int(topInset) + 6);
    // Marker 1 belongs to rows 160 to 160 and has moved up with them. Marker 0 belongs to rows 5
    // and 6, which are now above the view, so it must be hidden and not left standing at its old
    // place.
    QCOMPARE(harness.overlays()->commentMarkers().at(1)->y(), textTop(160) + 1);
    QVERIFY(!harness.overlays()->commentMarkers().at(0)->isVisible());
    // The composer anchor is the rectangle of its rows' characters.
    QTRY_VERIFY(anchor && anchor->top() == textTop(160));
    // The anchor spans rows 160 and 161, so it is two rows high. Its left edge may differ from the
    // cursor's by less than a pixel, because cursor rectangles are rounded to whole pixels.
    QCOMPARE(anchor->height(), 2 * text->rowHeight());
    const int anchorLeft = text->cursorRect(harness.rowStart(160)).left();
    QVERIFY(qAbs(anchor->left() - (anchorLeft + viewport.x())) < 1);
}

void TestCodeTextView::oneRowHeightWithLeading()
{
    const QString family = fontFamilyWithLeading();
    if (family.isEmpty())
        QSKIP("DejaVu Sans Mono is not installed");
    QFont font(family);
    font.setPointSizeF(13);
    // A precondition of the test: without a leading, a row height taken from the glyphs alone
    // would equal the laid out one and the comparisons below would prove nothing.
    QVERIFY(QFontMetricsF(font).leading() > 0);

    Harness harness(numberedRows(400));
    harness.inputs.render.rowKinds = QList<RowKind>(400, RowKind::context);
    harness.inputs.render.commentedLineRanges = {{300, 301}};
    harness.make();
    CodeTextArea *text = harness.text();
    // Set on the text area directly and after make(), so the row height and the overlays have to
    // follow a font that did not come through the inputs. The events are then processed so that
    // the overlays have moved before they are measured.
    text->setFont(font);
    text->verticalScrollBar()->setValue(280);
    QCoreApplication::processEvents();
    // Every measure of a row is the one the text is laid out with.
    const qreal laidOut =
        text->cursorRect(harness.rowStart(301)).top() - text->cursorRect(harness.rowStart(300)).top();
    QCOMPARE(text->rowHeight(), laidOut);
    QCOMPARE(CodeTextArea::rowHeight(font), laidOut);
    const QPoint viewport = text->viewport()->mapTo(text, QPoint(0, 0));
    QCOMPARE(text->rowTop(300), qreal(text->cursorRect(harness.rowStart(300)).top() + viewport.y()));
    QCOMPARE(harness.overlays()->commentMarkers().at(0)->y(), qRound(text->rowTop(300)) + 1);
    // The marker covers two rows and leaves one pixel free at the top and one at the bottom. With
    // rows 16 high it starts 1 below its row and is 2 * 16 - 2 = 30 high; a row height without the
    // leading would make it too short.
    QCOMPARE(harness.overlays()->commentMarkers().at(0)->height(), qRound(2 * laidOut - 2));
}

void TestCodeTextView::rangeRectMatchesCursorRects()
{
    Harness harness(QStringLiteral("first row\n  second row here\nthird"));
    harness.make();
    CodeTextArea *text = harness.text();
    const QPoint viewport = text->viewport()->mapTo(text, QPoint(0, 0));
    const auto caretLeft = [&](qsizetype position) {
        return qreal(text->cursorRect(position).left() + viewport.x());
    };
    // Row 2 starts with two spaces, so offset 2 is the s of "second" and offset 8 the space after
    // it. The end is exclusive: the right edge of the range is where the character at 8 begins.
    const qsizetype from = harness.rowStart(2) + 2;
    const qsizetype to = harness.rowStart(2) + 8;
    // Cursor rectangles are whole pixels; the range's edges are where the glyphs begin.
    const auto near = [](qreal a, qreal b) { return qAbs(a - b) < 1; };
    const QRectF rect = text->rangeRect(from, to);
    QVERIFY2(near(rect.left(), caretLeft(from)), qPrintable(QString::number(rect.left())));
    QVERIFY2(near(rect.right(), caretLeft(to)), qPrintable(QString::number(rect.right())));
    // The selection's rectangle, which places the comment button, is the same.
    text->setTextCursor({from, to});
    QVERIFY(near(harness.selection()->selectionRect()->left(), caretLeft(from)));
}

void TestCodeTextView::wheelOverOverlaysScrollsText()
{
    Harness harness(numberedRows(2000));
    harness.inputs.render.rowKinds = QList<RowKind>(2000, RowKind::context);
    harness.inputs.render.rowKinds[0] = harness.inputs.render.rowKinds[1] = RowKind::fileHeader;
    harness.inputs.sectionHeaders = {DiffSectionHeaderModel{QStringLiteral("a"), 1, QStringLiteral("a")}};
    harness.inputs.render.commentedLineRanges = {{3, 40}};
    harness.make();
    QList<QWidget *> overlays{harness.overlays()->gutter(),
                              harness.overlays()->headerBars().value(QStringLiteral("a")),
                              harness.overlays()->commentMarkers().at(0)};
    // Each overlay lies over the text and would swallow the wheel if it did not pass it on. The
    // position goes back to 0 after each one, so that the header bar and the marker are again at
    // their places and every overlay starts from the same point.
    for (QWidget *overlay : overlays) {
        QVERIFY(overlay && overlay->isVisible());
        const int before = harness.top();
        const QPointF at(overlay->width() / 2.0, overlay->height() / 2.0);
        // A vertical angle of -120 is one notch of a common mouse wheel, turned to scroll down.
        // The event is sent straight to the overlay, so it does not matter where the real pointer
        // is.
        QWheelEvent wheel(at, overlay->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(overlay, &wheel);
        QVERIFY2(harness.top() > before, qPrintable(overlay->objectName()));
        harness.text()->verticalScrollBar()->setValue(0);
    }
}

void TestCodeTextView::splitPanesStayInVerticalStep()
{
    // Declared before the views, and so destroyed after them, because their inputs hold a plain
    // pointer to it.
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
    // This time the right pane leads, by a page step as a click into the scroll bar gives. Both
    // directions have to work without the panes answering each other's scrolls for ever.
    right.text()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(left.top(), right.top());
    QVERIFY(left.top() > 321);

    // Horizontal positions are each pane's own.
    right.text()->horizontalScrollBar()->setValue(50);
    QCOMPARE(left.text()->horizontalScrollBar()->value(), 0);

    // A hidden pane neither leads nor blocks: its own scrolls leave the shown pane in place.
    left.view->hide();
    // The hidden pane scrolls by itself to 0. If it still led, the right pane would be taken to
    // the top with it.
    left.text()->verticalScrollBar()->setValue(0);
    QVERIFY(right.top() > 321);
    left.view->show();

    // A pane that goes away leaves the group on the next registration.
    right.view.reset();
    Harness third(numberedRows(10));
    third.inputs.syncGroup = &group;
    third.make();
    // The left pane and the third one: the destroyed pane was dropped when the third registered.
    // The scroll that follows makes the group go through its members once more, which must not
    // reach the pane that is gone.
    QCOMPARE(group.members().size(), 2);
    left.text()->verticalScrollBar()->setValue(5);
}

void TestCodeTextView::firstVisibleRowIsReportedOncePerTurn()
{
    Harness harness(numberedRows(1000));
    harness.make();
    QTRY_COMPARE(harness.topLines, QList<int>{1});

    // Five scrolls without a turn of the event loop in between must lead to one report, for the
    // last position only. The report counts rows from 1, so position 50 is row 51.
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
    QObject::connect(harness.view.get(), &CodeTextView::composerAnchorChanged,
                     [&](const std::optional<QRectF> &rect) { anchors << rect; });
    harness.inputs.composerAnchorLines = RowRange{3, 4};
    harness.make();
    QTRY_COMPARE(anchors.size(), 1);
    QVERIFY(anchors[0].has_value());
    QVERIFY(anchors[0]->height() > 0);

    // Row 2 has no characters and so no rectangle. The view must still report the change, with an
    // empty optional, or the composer would stay at the anchor of rows 3 and 4.
    harness.inputs.composerAnchorLines = RowRange{2, 2};
    harness.update();
    QTRY_COMPARE(anchors.size(), 2);
    QVERIFY(!anchors[1].has_value());
}

void TestCodeTextView::viewGoneWhileStylingRuns()
{
    Harness harness(numberedRows(50));
    harness.make();
    // With the queue held, the pass for the new text is certain to be still waiting when the view
    // is destroyed. Releasing the hold only after the reset fixes the order that this test is
    // about.
    RenderQueueHold hold(harness.renderer()->renderQueue());
    harness.inputs.render.text = numberedRows(60);
    harness.update();
    // The queued styling pass outlives its view: it must find nothing to do and touch nothing.
    harness.view.reset();
    hold.release();
    // Gives the released job time to run and delivers whatever it posts to this thread. Nothing is
    // compared: the test passes if neither step touches the destroyed view.
    QTest::qWait(100);
}

void TestCodeTextView::appearanceChangeRestyles()
{
    Harness harness(numberedRows(30));
    harness.make();
    harness.waitStyled();
    const quint64 renderID = harness.renderer()->renderID();
    const QColor lightBase = harness.text()->palette().color(QPalette::Base);

    harness.view->setPalette(darkPalette(harness.view->palette()));
    harness.update();
    // The inputs are the same as before and only the palette differs, so the appearance has to
    // count as a part of what is rendered. One new render is expected, not one for each widget
    // whose palette changed.
    QCOMPARE(harness.renderer()->renderID(), renderID + 1);
    QVERIFY(harness.text()->palette().color(QPalette::Base) != lightBase);
    QVERIFY(harness.text()->palette().color(QPalette::Base).lightness() < 128);
    harness.waitStyled();
}

void TestCodeTextView::paletteSwitchRestylesWithoutUpdate()
{
    Harness harness(QStringLiteral("+a\n b\n-c"));
    harness.inputs.render.rowKinds = {RowKind::addition, RowKind::context, RowKind::deletion};
    harness.make();
    harness.waitStyled();
    const quint64 renderID = harness.renderer()->renderID();
    const StyledTextApplier &applier = harness.renderer()->styledTextApplier();
    // The background is compared with its opacity, which differs between the looks: 0.10 in the
    // light one and 0.15 in the dark one. A restyle that changed only the base colour would fail
    // the second comparison.
    QCOMPARE(applier.rowBackground(0),
             Palette::color(Palette::Color::green, Palette::Appearance::light, 0.10));

    // The palette reaches the view without a new input record (as a system switch does).
    harness.view->setPalette(darkPalette(harness.view->palette()));
    QTRY_COMPARE(harness.renderer()->renderID(), renderID + 1);
    harness.waitStyled();
    QCOMPARE(applier.rowBackground(0),
             Palette::color(Palette::Color::green, Palette::Appearance::dark, 0.15));
    QVERIFY(harness.text()->palette().color(QPalette::Base).lightness() < 128);
    // Settled: the view's own colour change does not render again.
    runQueuedCalls();
    QCOMPARE(harness.renderer()->renderID(), renderID + 1);
}

void TestCodeTextView::darkAppearanceReachesEveryOverlay()
{
    Harness harness(numberedRows(300));
    harness.inputs.render.rowKinds = QList<RowKind>(300, RowKind::context);
    harness.inputs.render.rowKinds[0] = harness.inputs.render.rowKinds[1] = RowKind::fileHeader;
    harness.inputs.sectionHeaders = {DiffSectionHeaderModel{QStringLiteral("a"), 1, QStringLiteral("a")}};
    harness.inputs.render.commentedLineRanges = {{3, 4}};
    harness.make();
    // Neither update() nor the event loop runs before the checks, so the new palette has to reach
    // all the widgets within this call. Those that set colours of their own would otherwise keep
    // the light ones.
    harness.view->setPalette(darkPalette(harness.view->palette()));
    DiffSectionHeaderBar *bar = harness.overlays()->headerBars().value(QStringLiteral("a"));
    const QList<QWidget *> widgets{harness.text(),
                                   harness.text()->verticalScrollBar(),
                                   harness.text()->horizontalScrollBar(),
                                   harness.overlays()->gutter(),
                                   harness.overlays()->commentMarkers().at(0),
                                   bar,
                                   bar->reviewedCheckBox(),
                                   harness.selection()->commentButton()};
    // 128 is the middle of the lightness range. Backgrounds must lie below it and texts above it,
    // which catches a control that took over only one half of the palette and would be unreadable.
    for (QWidget *widget : widgets) {
        // Every colour a control is drawn with is the dark one.
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            QVERIFY2(widget->palette().color(role).lightness() < 128,
                     qPrintable(widget->metaObject()->className()));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            QVERIFY2(widget->palette().color(role).lightness() > 128,
                     qPrintable(widget->metaObject()->className()));
    }
}

void TestCodeTextView::headerBarsDrawTheirOwnSizeAndLook_data()
{
    // The table's order is a part of the test, since the rows run one after another in one process
    // and may meet what earlier rows have left in a shared store of drawings.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("hovering");
    // In this order the bars meet drawings of the same size in the other look, and of the same
    // look at another size.
    QTest::newRow("light 300") << 300 << false << false;
    QTest::newRow("dark 300") << 300 << true << false;
    QTest::newRow("dark 420") << 420 << true << false;
    QTest::newRow("light 420") << 420 << false << false;
    QTest::newRow("light 420, hovered") << 420 << false << true;
}

void TestCodeTextView::headerBarsDrawTheirOwnSizeAndLook()
{
    QFETCH(int, width);
    QFETCH(bool, dark);
    QFETCH(bool, hovering);
    // Each picture comes from a new bar, which has no drawing of its own yet. A wrong size or look
    // could then only come from something that bars share, which is what the order of the table is
    // meant to bring out.
    const auto barImage = [&](bool hovered) {
        DiffSectionHeaderBar bar;
        bar.setModel(DiffSectionHeaderModel{QStringLiteral("a"), 1, QStringLiteral("a")});
        if (dark)
            bar.setPalette(darkPalette(bar.palette()));
        bar.resize(width, 24);
        if (hovered) {
            // The bar is never shown, so no pointer can enter it and the event is sent by hand.
            // grab() draws it without a window as well.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&bar, &enter);
        }
        return bar.grab().toImage();
    };
    const QImage image = barImage(hovering);
    // grab() gives device pixels, so the widths agree at a device pixel ratio of 1, and the pixel
    // positions below rely on the same.
    QCOMPARE(image.width(), width);
    // Above the labels, inside the outline.
    const QColor inside = image.pixelColor(width / 2, 3);
    QVERIFY2(dark ? inside.lightness() < 128 : inside.lightness() > 128, qPrintable(inside.name()));
    // The outline runs down the bar's own right edge.
    QVERIFY(image.pixelColor(width - 1, 12) != inside);
    // For a bar 300 wide the outline is at x = 299 and the fill has begun again by 297. A drawing
    // made for 420 would have its edge elsewhere, and a stretched one could blur it over these
    // pixels.
    QVERIFY(image.pixelColor(width - 3, 12) == inside);
    // (Only the light look shows hovering brighter than a colour step.)
    if (hovering)
        QVERIFY(barImage(false).pixelColor(width / 2, 3) != inside);
}

// Supplies a main() that creates a QApplication, which widgets need before they are built, and
// runs the slots. The moc output is included after it because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(TestCodeTextView)
#include "tst_codetextview.moc"
