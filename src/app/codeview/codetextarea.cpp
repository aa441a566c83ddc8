/*
 * Shows a read-only text as rows of one shared height and handles its caret, selection, copying
 * and scrolling. showText and editRows replace the text and the row index and drop the cached
 * layouts; rows are then indexed as far as they are needed, while a timer completes the index in
 * slices. Painting takes a text layout per visible row from rowLayout, which redoes the formats
 * when the applier's stamp for the row changes, and then starts the timer that lays out
 * neighbouring rows. Keys and the mouse change the caret through changeCursor, which emits the
 * signals. Offsets count UTF-16 units in the text and rows count from 1; the vertical scroll bar
 * counts rows, the horizontal one pixels.
 */
#include "codeview/codetextarea.h"

#include "codeview/codetextaccessible.h"
#include "codeview/styledtextapplier.h"
#include "foundation/lineends.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDrag>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

namespace {

// Layouts kept for rows away from the view: a few screens, so that scrolling back and forth
// finds them ready.
constexpr int keptLayoutRows = 300;
// Rows around the view whose styling is watched for changes.
constexpr int lookAheadRows = 40;
// How long one turn lays out rows ahead of the view.
constexpr int layoutAheadSliceMs = 3;
// Time one turn may spend indexing rows, so that it stays well under a frame.
constexpr qint64 indexSliceNs = 4'000'000;
// Rows longer than this are drawn by the stretch in view: a text layout draws its line glyph by
// glyph however much of it is clipped away, once more for every format range passed to it (each
// find match), and a minified file's one row of 2 MB took 20 ms to draw and seconds with matches.
constexpr int longRowLength = 4096;

// The last two are Unicode noncharacters; displayed() turns them into the replacement character,
// as they have no symbol of their own.
bool breaksRow(char16_t c)
{
    return c == u'\r' || c == u'\u2028' || c == u'\u2029' || c == u'\ufdd0' || c == u'\ufdd1';
}

/// The characters of a row (without its terminator) as shown: what a text layout would break a
/// row at without it being a line end becomes a visible symbol of the same length.
QString displayed(QStringView row)
{
    // One UTF-16 unit is exchanged for exactly one, so "a\rb" stays three units long. Columns in a
    // layout are therefore columns in m_text, which offsetAtX, cursorX and the format ranges all
    // depend on.
    QString result = row.toString();
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (breaksRow(u))
            c = u == u'\r' ? QChar(0x240D) : u == u'\u2028' || u == u'\u2029' ? QChar(0x2424) : QChar(0xFFFD);
    }
    return result;
}

// Wrapping is off because a row is always one line: the code reads lineAt(0) alone, and the scroll
// arithmetic needs rows of equal height.
QTextOption rowOption()
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

// Looks at a single UTF-16 unit, so half of a surrogate pair is never a word character. Marks
// count, so that a combining accent does not split its word.
bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

} // namespace

// resetText comes last because it starts the index timer, which is single-shot and connected by
// then.
CodeTextArea::CodeTextArea(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // Before anything here makes Qt look up this widget's accessible interface.
    CodeTextAccessible::install();
    // Without a frame the text reaches the widget's edge; the coordinate code still adds
    // frameWidth(), so a frame could be set without breaking it.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Nothing can be typed into the text, so no input method should compose over it.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setObjectName(QStringLiteral("code-text"));
    setAccessibleName(QStringLiteral("code-text"));
    // A vertical step of 1 is one row, since that bar's value is the number of rows scrolled away;
    // the horizontal step is in pixels.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    m_indexTimer.setSingleShot(true);
    m_indexTimer.setObjectName(QStringLiteral("code-text-indexer"));
    connect(&m_indexTimer, &QTimer::timeout, this, &CodeTextArea::indexSlice);
    // An interval of 0 runs the work once pending events are handled; start() without an argument
    // reuses it each time.
    m_layoutAheadTimer.setSingleShot(true);
    m_layoutAheadTimer.setInterval(0);
    connect(&m_layoutAheadTimer, &QTimer::timeout, this, &CodeTextArea::layOutAhead);
    // One height serves every row; changeEvent measures it again when the font changes.
    m_rowHeight = rowHeight(font());
    resetText(QString());
}

CodeTextArea::~CodeTextArea() = default;

// The style hint guides Qt's font matching towards another monospaced font should the system's own
// not be usable.
QFont CodeTextArea::viewFont(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

// Replaces the text and everything derived from it, but leaves the caret, highlights, scroll bars
// and signals to the caller. Pointers obtained from rowLayout are dangling afterwards.
void CodeTextArea::resetText(const QString &text)
{
    m_text = text;
    m_rowCount = int(LineEnds::rowCount(text));
    // Indexing every row of a large text takes longer than a frame: the rows are indexed as
    // far as they are asked for at once, and completely across the next turns.
    m_lineIndex = CodeLineIndex();
    m_lineIndex.reserve(m_rowCount);
    m_layouts.clear();
    // Both widths belong to the old text. Until the index is complete, only the rows laid out so
    // far give the horizontal range.
    m_widestLaidOut = 0;
    m_contentWidth = 0;
    m_widthMeasured = false;
    m_indexTimer.start(0);
}

// Extends the index for about 4 ms a turn, then lets the event loop handle input and paints before
// the next turn.
void CodeTextArea::indexSlice()
{
    QElapsedTimer timer;
    timer.start();
    // The clock is read between steps of 4096 rows, so each turn makes progress however slow a
    // step is. With 10000 rows indexed, the next step asks for row 14096.
    while (!m_lineIndex.isComplete() && timer.nsecsElapsed() < indexSliceNs)
        m_lineIndex.extendToRow(m_text, int(m_lineIndex.indexedRows()) + 4096);
    if (!m_lineIndex.isComplete()) {
        m_indexTimer.start(0);
        return;
    }
    // The width needs the length of every row, so it waits for the complete index. The flag keeps
    // it from being measured twice for one text.
    if (!m_widthMeasured) {
        measureWidth();
        updateScrollBars();
    }
}

// Completes the index in one go, although const. On a long text that can take longer than a frame,
// so code that needs only one row uses rowStart, rowEnd or lineNumber.
const CodeLineIndex &CodeTextArea::lineIndex() const
{
    if (!m_lineIndex.isComplete())
        m_lineIndex.extend(m_text, m_text.size());
    return m_lineIndex;
}

// Gives the row from 1 and indexes no further than it must. An offset at the end of a text that
// ends in a line feed needs rowOf instead, as the index has no row there.
int CodeTextArea::lineNumber(qsizetype offset) const
{
    // Known once the row after it begins, or the text ends.
    m_lineIndex.extend(m_text, offset + 1);
    return m_lineIndex.lineNumber(offset);
}

// Indexes only as far as this row, so the first paint of a long text does not wait for the rest.
qsizetype CodeTextArea::rowStart(int row) const
{
    m_lineIndex.extendToRow(m_text, row);
    return m_lineIndex.start(row);
}

// Compares rows by their number of characters, so that a single row has to be laid out. A shorter
// row with wider glyphs is caught by m_widestLaidOut once it is shown.
void CodeTextArea::measureWidth()
{
    // The row with the most characters gives the width; rows laid out later may widen it.
    m_widthMeasured = true;
    const QList<qsizetype> &starts = lineIndex().starts();
    int longest = 1;
    // Starting below zero lets an empty first row count as the longest. Of equal rows the first
    // one stays: lengths 3, 7, 7 give row 2.
    qsizetype longestLength = -1;
    for (int row = 1; row <= starts.size(); ++row) {
        // Rows count from 1 and the list from 0, so row 1 begins at starts[0].
        const qsizetype length = m_lineIndex.end(row) - starts[row - 1];
        if (length > longestLength) {
            longestLength = length;
            longest = row;
        }
    }
    m_contentWidth = 0;
    // When every row is empty there is nothing to measure and the width stays 0.
    if (longestLength > 0) {
        const QTextLayout *layout = rowLayout(longest);
        m_contentWidth = layout->lineAt(0).naturalTextWidth();
    }
}

// Starts afresh with a new text: the caret goes to 0, the highlights go and the view returns to
// the top. All state is in place before the first signal, so whoever receives one reads the new
// text.
void CodeTextArea::showText(const QString &text, const QFont &font)
{
    // What the caret and selection were must be noted before they are reset, as it decides which
    // signals follow.
    const bool hadSelection = m_cursor.hasSelection();
    const qsizetype oldLength = m_text.size();
    const bool caretMoves = m_cursor.position != 0;
    m_highlights.clear();
    if (QAbstractScrollArea::font() != font)
        setFont(font); // before the text, so that its rows are measured in it
    resetText(text);
    // Set directly rather than through changeCursor, which would emit its signals before
    // contentsChange.
    m_cursor = {};
    m_desiredX = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    // The change of text is reported first, because the caret and selection signals after it speak
    // of offsets in the new text.
    emit contentsChange(0, oldLength, m_text.size());
    if (caretMoves)
        emit cursorPositionChanged();
    if (hadSelection)
        emit selectionChanged();
}

// Takes the whole new text and the rows said to differ, and checks that claim before applying it.
// When it returns false, the text, caret and highlights are as before. Unlike showText it keeps
// the caret, the highlights outside the edit and the scroll position, as far as the new range
// allows.
bool CodeTextArea::editRows(const QString &text, const RowEdit &edit)
{
    // At least one row must be replaced by at least one; rows inserted between two others are
    // given as a neighbour replaced by itself and the new ones.
    if (edit.firstRow < 1 || edit.removedRows < 1 || edit.insertedRows < 1)
        return false;
    // Rows as LineEnds counts them: a text ending in a terminator has an empty last row, which
    // the line index leaves out.
    const auto rowCount = [](const CodeLineIndex &index, const QString &of) {
        return int(index.starts().size()) + (of.endsWith(u'\n') ? 1 : 0);
    };
    // Counting the old rows from the index needs all of them, so it is completed first.
    lineIndex();
    const int oldRows = rowCount(m_lineIndex, m_text);
    const int oldNext = edit.firstRow + edit.removedRows; // the first row after the edit
    const int newNext = edit.firstRow + edit.insertedRows;
    // The last removed row is oldNext - 1 and must exist.
    if (oldNext - 1 > oldRows)
        return false;
    // The edit covers start to oldEnd in the old text and start to newEnd in the new one.
    // Replacing row 2 of "a\nb\nc" by two rows to get "a\nx\ny\nc" gives start 2, oldEnd 4, delta
    // 2 and newEnd 6.
    const qsizetype start = rowStart(edit.firstRow);
    const qsizetype oldEnd = oldNext <= oldRows ? rowStart(oldNext) : m_text.size();
    const qsizetype delta = text.size() - m_text.size();
    const qsizetype newEnd = oldEnd + delta;
    const QStringView before(m_text);
    const QStringView after(text);
    // The text before and after the edit must be the same in both versions, since offsets there
    // are only shifted. A new text too short to hold both parts fails the first test.
    if (newEnd < start || before.left(start) != after.left(start) || before.mid(oldEnd) != after.mid(newEnd))
        return false;
    // Most of a long text lies outside the edit: its rows are moved rather than read again.
    if (!m_lineIndex.replaceRows(text, edit.firstRow, edit.removedRows, edit.insertedRows)) {
        // When the index cannot be patched, a new one is built and the claimed rows are checked
        // against it: as many rows must follow the edit as before, and its first row must begin at
        // the same offset. In the example above, 3 - 3 equals 4 - 4.
        CodeLineIndex whole(text);
        const int newRows = rowCount(whole, text);
        if (newNext - 1 > newRows || oldRows - oldNext != newRows - newNext
            || whole.start(edit.firstRow) != start)
            return false;
        m_lineIndex = std::move(whole);
    }
    m_text = text;
    m_rowCount = rowCount(m_lineIndex, text);
    // Layouts are kept by row number, and the rows after the edit may have new numbers.
    m_layouts.clear();

    // Positions after the edit move with their characters; those inside it go to its start.
    const auto moved = [&](qsizetype offset) {
        // With start 2, oldEnd 4 and delta 2, offset 1 stays 1, offset 3 becomes 2 and offset 4
        // becomes 6.
        return offset >= oldEnd ? offset + delta : std::min(offset, start);
    };
    const TextCursor cursor{moved(m_cursor.anchor), moved(m_cursor.position)};
    const bool selectionMoved = cursor.selectionStart() != m_cursor.selectionStart()
                                || cursor.selectionEnd() != m_cursor.selectionEnd();
    const bool hadSelection = m_cursor.hasSelection();
    // An edit of equal length inside a selection leaves both its ends where they were, yet the
    // selected characters differ, so the overlap is tested apart from the offsets.
    const bool selectedTextChanged =
        hadSelection && m_cursor.selectionEnd() > start && m_cursor.selectionStart() < oldEnd;
    const bool caretMoved = cursor.position != m_cursor.position;
    m_cursor = cursor;
    QList<Highlight> highlights;
    for (const Highlight &highlight : std::as_const(m_highlights)) {
        // A highlight that overlaps the edit is dropped, as its match may be gone; one that ends
        // at start or begins at oldEnd stays. Moving keeps their order, so they need no new
        // sorting.
        if (highlight.to <= start || highlight.from >= oldEnd)
            highlights.append({moved(highlight.from), moved(highlight.to), highlight.color});
    }
    m_highlights = std::move(highlights);
    updateScrollBars();
    viewport()->update();
    emit contentsChange(start, oldEnd - start, newEnd - start);
    if (caretMoved)
        emit cursorPositionChanged();
    if ((hadSelection || m_cursor.hasSelection()) && (selectionMoved || selectedTextChanged))
        emit selectionChanged();
    return true;
}

QString CodeTextArea::rowText(int row) const
{
    // A row number out of range gives an empty text, so rowLayout still has something to lay out.
    if (row < 1 || row > m_rowCount)
        return {};
    const qsizetype start = rowStart(row);
    return displayed(QStringView(m_text).mid(start, rowEnd(row) - start));
}

QList<QTextLayout::FormatRange> CodeTextArea::rowFormats(int row) const
{
    // The applier counts rows from 0 and may hold fewer than the text has; rows beyond its own are
    // drawn unstyled.
    if (!m_applier || row < 1 || row > m_applier->rows().size())
        return {};
    return m_applier->rows().formats(row - 1);
}

// The stamp tells which state of the styling a row's formats come from; rowLayout and
// applyStylingInView compare it with the cached one. Without an applier it is -1.
int CodeTextArea::rowStamp(int row) const
{
    return m_applier ? m_applier->rowStamp(row - 1) : -1;
}

// Gives the row's cached layout, building it or only renewing its formats when the stamp has
// changed. The cache owns the result: it is valid until the layouts are cleared or trimLayouts
// drops the row, so it must not be kept across calls.
QTextLayout *CodeTextArea::rowLayout(int row) const
{
    const int stamp = rowStamp(row);
    CachedRow &cached = m_layouts[row];
    if (cached.layout && cached.stamp == stamp)
        return cached.layout.get();
    // Text and font are set only here, so whatever changes either of them has to clear m_layouts.
    if (!cached.layout) {
        cached.layout = std::make_unique<QTextLayout>(rowText(row), font());
        cached.layout->setTextOption(rowOption());
        cached.layout->setCacheEnabled(true);
    }
    // New formats can change glyph widths, so the line is created again even when the text is the
    // same.
    cached.layout->setFormats(rowFormats(row));
    cached.stamp = stamp;
    cached.layout->beginLayout();
    QTextLine line = cached.layout->createLine();
    if (line.isValid()) {
        // Leading counts here, in rowHeight and in drawRow alike; otherwise lines would not match
        // the shared row height.
        line.setLeadingIncluded(true);
        // With wrapping off this is only an upper bound; the real width is read from
        // naturalTextWidth.
        line.setLineWidth(1e6);
        // The text begins inside the inset, as the caret and range rectangles count it.
        line.setPosition(QPointF(textInset, 0));
    }
    cached.layout->endLayout();
    // Grows until the text or font changes, so the horizontal range does not shrink when wide rows
    // scroll out of view.
    if (line.isValid() && line.naturalTextWidth() > m_widestLaidOut)
        m_widestLaidOut = line.naturalTextWidth();
    return cached.layout.get();
}

// Destroys layouts away from the view, so paintEvent and rangeRect call it only after they have
// finished with theirs.
void CodeTextArea::trimLayouts() const
{
    // Nothing happens up to 600 layouts; beyond that the visible rows and 150 on either side stay.
    // With rows 1001 to 1050 in view, rows 851 to 1200 are kept. The gap between the two limits
    // keeps this from running on every paint.
    if (int(m_layouts.size()) <= 2 * keptLayoutRows)
        return;
    const auto [first, last] = visibleRows();
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        if (it->first < first - keptLayoutRows / 2 || it->first > last + keptLayoutRows / 2)
            it = m_layouts.erase(it);
        else
            ++it;
    }
}

// Fills the cache for one page on each side of the view, in turns of about 3 ms, so that scrolling
// there finds its rows ready.
void CodeTextArea::layOutAhead()
{
    QElapsedTimer slice;
    slice.start();
    const auto [first, last] = visibleRows();
    const int page = std::max(1, last - first + 1);
    // The page below first, where reading goes, then the one above.
    const auto layOut = [&](int from, int to, int step) {
        // Testing for inequality lets the same loop run both ways: with rows 51 to 100 in view, it
        // goes from 101 up to 150 and then from 50 down to 1.
        for (int row = from; row != to + step; row += step) {
            if (row < 1 || row > m_rowCount)
                continue;
            // The next turn begins again at the first row, but finished rows come straight from
            // the cache, so it soon reaches the place where this one stopped.
            if (slice.elapsed() >= layoutAheadSliceMs) {
                m_layoutAheadTimer.start();
                return false;
            }
            rowLayout(row);
        }
        return true;
    };
    // The page above waits until the one below is finished.
    if (layOut(last + 1, last + page, 1))
        layOut(first - 1, first - page, -1);
}

void CodeTextArea::setStyledTextApplier(StyledTextApplier *applier)
{
    m_applier = applier;
    // A stamp from the new applier may equal one from the old, so cached formats cannot be told
    // apart by stamps here.
    m_layouts.clear();
    viewport()->update();
}

// Asks for a repaint if a cached row near the view has outdated formats; the repaint renews them
// through rowLayout. One such row is enough, as the whole viewport is updated. Rows without a
// layout are skipped, since they get current formats when built.
void CodeTextArea::applyStylingInView()
{
    const auto [first, last] = visibleRows();
    for (int row = std::max(1, first - lookAheadRows); row <= std::min(m_rowCount, last + lookAheadRows);
         ++row) {
        const auto it = m_layouts.find(row);
        if (it != m_layouts.end() && it->second.stamp != rowStamp(row)) {
            viewport()->update();
            return;
        }
    }
}

void CodeTextArea::setContentInsets(int left, int top)
{
    const QMargins margins = viewportMargins();
    // Setting margins makes the scroll area arrange its viewport again, so equal values are left
    // alone.
    if (margins.left() != left || margins.top() != top)
        setViewportMargins(left, top, 0, 0);
}

// Lays out a sample character in the same way as rowLayout does, so that the height is that of
// real rows.
qreal CodeTextArea::rowHeight(const QFont &font)
{
    QTextLayout layout(QStringLiteral("8"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return line.isValid() ? line.height() : QFontMetricsF(font).lineSpacing();
}

// The result is in the widget's coordinates, with frame and top inset; paintEvent and cursorRect
// subtract these for the viewport's. With rows 20 high and 10 rows scrolled away, row 13 begins 40
// below the viewport's top edge.
qreal CodeTextArea::rowTop(int row) const
{
    // At the top the first row sits below the inset; once scrolled, the first visible row
    // starts at the viewport's top edge. Every row has the same height.
    const int top = verticalScrollBar()->value();
    const qreal margin = top == 0 ? textInset : 0;
    return frameWidth() + topInset() + margin + m_rowHeight * (row - 1 - top);
}

// First and last row, both included. The count is rounded up to take in a partly visible row: a
// viewport 100 high with rows of 18 and 4 rows scrolled away gives rows 5 to 10.
RowRange CodeTextArea::visibleRows() const
{
    const int first = verticalScrollBar()->value() + 1;
    const int count = int(std::ceil(viewport()->height() / std::max<qreal>(1, m_rowHeight)));
    return RowRange{first, std::max(first, std::min(m_rowCount, first + count - 1))};
}

// Counts whole rows only, unlike visibleRows, so that a page step or scrolling to the caret never
// ends on a cut row. It is at least 1, so paging still moves in a tiny view.
int CodeTextArea::pageRows() const
{
    // The rows that fit below the inset, as many as the last page shows.
    const qreal visible = viewport()->height() - textInset - 1;
    return std::max(1, int(std::floor(visible / std::max<qreal>(1, m_rowHeight))));
}

void CodeTextArea::updateScrollBars()
{
    QScrollBar *vertical = verticalScrollBar();
    const int rows = pageRows();
    // With 100 rows and 20 to a page the highest value is 80, which puts row 81 at the top and row
    // 100 at the bottom.
    vertical->setRange(0, std::max(0, m_rowCount - rows));
    vertical->setPageStep(rows);
    QScrollBar *horizontal = horizontalScrollBar();
    // Text has the inset on both sides; the wider of the measured row and the rows laid out so far
    // counts.
    const qreal width = std::max(m_contentWidth, m_widestLaidOut) + 2 * textInset;
    horizontal->setRange(0, std::max(0, qRound(width - viewport()->width())));
    horizontal->setPageStep(viewport()->width());
}

// Gives a rectangle in the widget's coordinates over whole row heights, from the leftmost to the
// rightmost character measured. It is null when the range is empty or holds nothing but line ends.
QRectF CodeTextArea::rangeRect(qsizetype from, qsizetype to) const
{
    from = normalized(from);
    to = normalized(to);
    if (to <= from)
        return {};
    const int firstRow = lineNumber(from);
    // The end is exclusive: a range that stops where a row begins does not include that row. In
    // "a\nb", 0 to 2 lies in row 1 alone.
    const int lastRow = lineNumber(std::max(from, to - 1));
    const qreal left = frameWidth() + leftInset() - horizontalScrollBar()->value();
    // Widths are measured only near the visible rows: a selection of a whole large text must
    // not lay out every row just to place a button.
    const auto [visibleFirst, visibleLast] = visibleRows();
    // The extremes start crossed, so that if no row contributes a character they stay crossed and
    // the null rectangle is returned.
    qreal minX = std::numeric_limits<qreal>::max();
    qreal maxX = std::numeric_limits<qreal>::lowest();
    auto measure = [&](int row) {
        const qsizetype rowStart = this->rowStart(row);
        const qsizetype rowEnd = this->rowEnd(row);
        const qsizetype start = std::max(from, rowStart) - rowStart;
        const qsizetype end = std::min(to, rowEnd) - rowStart;
        if (end <= start)
            return;
        const QTextLine line = rowLayout(row)->lineAt(0);
        minX = std::min(minX, line.cursorToX(int(start)));
        maxX = std::max(maxX, line.cursorToX(int(end)));
    };
    measure(firstRow);
    if (lastRow != firstRow)
        measure(lastRow);
    // For a selection of rows 1 to 100000 with 500 to 540 in view, this measures rows 400 to 640
    // besides the first and last. A wider row farther away does not count.
    for (int row = std::max(firstRow + 1, visibleFirst - 100); row < std::min(lastRow, visibleLast + 101);
         ++row)
        measure(row);
    trimLayouts();
    if (maxX < minX)
        return {};
    const qreal top = rowTop(firstRow);
    const qreal bottom = rowTop(lastRow) + m_rowHeight;
    return QRectF(left + minX, top, maxX - minX, bottom - top);
}

int CodeTextArea::rowOf(qsizetype offset) const
{
    // The line index has no row for the empty one after a final terminator.
    if (offset >= m_text.size() && m_text.endsWith(u'\n'))
        return m_rowCount;
    return lineNumber(offset);
}

// The offset after the row's last character and before its terminator. The empty last row begins
// and ends at the end of the text.
qsizetype CodeTextArea::rowEnd(int row) const
{
    if (isEmptyLastRow(row))
        return m_text.size();
    m_lineIndex.extendToRow(m_text, row);
    return m_lineIndex.end(row);
}

// Makes any offset a valid caret place: in "ab\ncd", 9 becomes 5 and -1 becomes 0. The end of the
// text returns early because the index may have no row for it.
qsizetype CodeTextArea::normalized(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    if (offset == m_text.size())
        return offset;
    // Inside a terminator: the end of its row.
    return std::min(offset, rowEnd(lineNumber(offset)));
}

// Takes a point in the viewport's coordinates. Points beyond the rows give the first or last row,
// so a drag outside the view still finds an offset.
qsizetype CodeTextArea::offsetAt(const QPoint &point) const
{
    const int top = verticalScrollBar()->value();
    const qreal y = point.y() - (top == 0 ? textInset : 0);
    // Rounding down matters above the top edge: with rows 20 high and 10 scrolled away, y = -5
    // gives row 10, where cutting off the fraction would give row 11.
    const int row = std::clamp(top + 1 + int(std::floor(y / std::max<qreal>(1, m_rowHeight))), 1, m_rowCount);
    return offsetAtX(row, point.x() + horizontalScrollBar()->value());
}

// Here x counts from the row's unscrolled left edge, inset included, as in cursorX. The result
// never passes the row's end into its terminator.
qsizetype CodeTextArea::offsetAtX(int row, qreal x) const
{
    const qsizetype start = rowStart(row);
    if (isEmptyLastRow(row))
        return start;
    const int column = rowLayout(row)->lineAt(0).xToCursor(x);
    return std::min(start + column, rowEnd(row));
}

// The unscrolled counterpart of offsetAtX; callers subtract the horizontal scroll value where they
// need a place in the view.
qreal CodeTextArea::cursorX(qsizetype offset) const
{
    const int row = rowOf(offset);
    if (isEmptyLastRow(row))
        return textInset;
    return rowLayout(row)->lineAt(0).cursorToX(int(offset - rowStart(row)));
}

// In the viewport's coordinates, unlike rangeRect, which uses the widget's; a caller that maps to
// the screen has to start from the matching widget.
QRect CodeTextArea::cursorRect(qsizetype offset) const
{
    offset = normalized(offset);
    const int row = rowOf(offset);
    const qreal x = cursorX(offset) - horizontalScrollBar()->value();
    const qreal y = rowTop(row) - topInset() - frameWidth();
    return QRect(qRound(x), qRound(y), 1, qRound(m_rowHeight));
}

// Accepts any offsets, scrolls the caret into view and forgets the column kept for vertical moves.
// The clipboard's selection is left as it is.
void CodeTextArea::setTextCursor(const TextCursor &cursor)
{
    changeCursor({normalized(cursor.anchor), normalized(cursor.position)});
    m_desiredX = -1;
    ensureCursorVisible();
}

// Expects offsets that are already normalized. An unchanged cursor causes neither signal nor
// repaint.
void CodeTextArea::changeCursor(TextCursor cursor)
{
    if (cursor == m_cursor)
        return;
    // The new cursor is stored before any signal, so a receiver that asks for it gets the new one.
    const TextCursor previous = std::exchange(m_cursor, cursor);
    restartCaretBlink();
    viewport()->update();
    if (previous.hasSelection() || cursor.hasSelection()) {
        // The ordered ends are compared, so turning a selection round, from anchor 3 and caret 8
        // to anchor 8 and caret 3, reports a caret move but no selection change.
        if (previous.selectionStart() != cursor.selectionStart()
            || previous.selectionEnd() != cursor.selectionEnd())
            emit selectionChanged();
    }
    if (previous.position != cursor.position)
        emit cursorPositionChanged();
}

// Keeping the anchor extends the selection; otherwise both ends move and the selection is gone.
void CodeTextArea::moveCursor(qsizetype position, bool keepAnchor)
{
    position = normalized(position);
    changeCursor({keepAnchor ? m_cursor.anchor : position, position});
}

// Scrolls no more than needed. With 20 rows to a page and 10 scrolled away, a caret in row 50 sets
// the value to 30, which shows rows 31 to 50.
void CodeTextArea::ensureCursorVisible()
{
    const int row = rowOf(m_cursor.position);
    QScrollBar *vertical = verticalScrollBar();
    const int top = vertical->value();
    const int rows = pageRows();
    if (row - 1 < top)
        vertical->setValue(row - 1);
    else if (row > top + rows)
        vertical->setValue(row - rows);
    QScrollBar *horizontal = horizontalScrollBar();
    const qreal x = cursorX(m_cursor.position);
    const int width = viewport()->width();
    // The inset is kept free beside the caret, so it never sits right at the view's edge.
    if (x - textInset < horizontal->value())
        horizontal->setValue(int(x - textInset));
    else if (x + textInset > horizontal->value() + width)
        horizontal->setValue(int(x + textInset - width));
}

// Gives the span a double click takes, always within one row. In "foo bar" both offset 1 and
// offset 3 give 0 to 3, and offset 4 gives 4 to 7.
std::pair<qsizetype, qsizetype> CodeTextArea::wordAt(qsizetype offset) const
{
    const int row = rowOf(offset);
    const qsizetype start = rowStart(row);
    const qsizetype end = rowEnd(row);
    // An empty row has no character to look at, and the clamp below needs its upper bound at or
    // above the lower one.
    if (start == end)
        return {start, start};
    qsizetype at = std::clamp(offset, start, end - 1);
    // At the end of a word the word before is meant.
    if (offset == end || (!isWordCharacter(m_text[at]) && at > start && isWordCharacter(m_text[at - 1])))
        at = std::max(start, offset - 1);
    // A character outside words is taken alone, or as a whole surrogate pair, so that half a
    // character is not selected.
    if (!isWordCharacter(m_text[at])) {
        qsizetype to = at + 1;
        if (m_text[at].isHighSurrogate() && to < end)
            ++to;
        return {at, to};
    }
    qsizetype from = at;
    while (from > start && isWordCharacter(m_text[from - 1]))
        --from;
    qsizetype to = at;
    while (to < end && isWordCharacter(m_text[to]))
        ++to;
    return {from, to};
}

// In "foo bar" a move from 0 passes the boundary at 3, where the space is, and ends at 4. From the
// end of a row it goes to the start of the next, and on the last row it stays.
qsizetype CodeTextArea::nextWordStart(qsizetype offset) const
{
    const int row = rowOf(offset);
    const qsizetype end = rowEnd(row);
    if (offset >= end)
        return row < m_rowCount ? rowStart(row + 1) : end;
    const qsizetype start = rowStart(row);
    // Only this row is copied and searched, so the cost does not depend on the length of the text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word,
                               QStringView(m_text).mid(start, end - start).toString());
    finder.setPosition(int(offset - start));
    // Over the rest of the word and the space after it, as text editors move.
    qsizetype next = finder.toNextBoundary();
    while (next >= 0 && next < end - start && m_text[start + next].isSpace())
        next = finder.toNextBoundary();
    return next < 0 ? end : start + next;
}

// The mirror of nextWordStart: in "foo bar" it goes from 7 to 4, and from 4 over the boundary
// before the space to 0. From the start of a row it goes to the end of the row before.
qsizetype CodeTextArea::previousWordStart(qsizetype offset) const
{
    const int row = rowOf(offset);
    const qsizetype start = rowStart(row);
    if (offset <= start)
        return row > 1 ? rowEnd(row - 1) : 0;
    const qsizetype end = rowEnd(row);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word,
                               QStringView(m_text).mid(start, end - start).toString());
    finder.setPosition(int(offset - start));
    qsizetype previous = finder.toPreviousBoundary();
    while (previous > 0 && m_text[start + previous].isSpace())
        previous = finder.toPreviousBoundary();
    return previous < 0 ? start : start + previous;
}

// The view stays where it is, although the caret goes to the end of the text.
void CodeTextArea::selectAll()
{
    changeCursor({0, m_text.size()});
    publishSelection();
}

QString CodeTextArea::selectedText() const
{
    // The text's own characters, not the symbols shown for some of them.
    return m_text.mid(m_cursor.selectionStart(), m_cursor.selectionEnd() - m_cursor.selectionStart());
}

void CodeTextArea::copy() const
{
    // Without a selection the clipboard keeps what it holds.
    if (!m_cursor.hasSelection())
        return;
    auto *data = new QMimeData;
    data->setText(selectedText());
    QApplication::clipboard()->setMimeData(data);
}

// Serves platforms with a separate clipboard for selected text, where a middle click pastes it. An
// empty selection leaves the earlier content there.
void CodeTextArea::publishSelection() const
{
    QClipboard *clipboard = QApplication::clipboard();
    if (!m_cursor.hasSelection() || !clipboard->supportsSelection())
        return;
    clipboard->setText(selectedText(), QClipboard::Selection);
}

void CodeTextArea::setHighlights(QList<Highlight> highlights)
{
    // Painting finds a row's highlights by their order.
    std::sort(highlights.begin(), highlights.end(),
              [](const Highlight &a, const Highlight &b) { return a.from < b.from; });
    m_highlights = std::move(highlights);
    viewport()->update();
}

// Draws each exposed row from back to front: the row's background, the highlights, the selection,
// the text and finally the caret.
void CodeTextArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const qreal width = viewport()->width();
    const qreal x = -horizontalScrollBar()->value();
    const auto [first, last] = visibleRows();
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat selected;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    painter.setPen(palette().color(group, QPalette::Text));
    const qsizetype selectionStart = m_cursor.selectionStart();
    const qsizetype selectionEnd = m_cursor.selectionEnd();
    const int caretRow = rowOf(m_cursor.position);

    for (int row = first; row <= last; ++row) {
        const qreal top = rowTop(row) - topInset() - frameWidth();
        // Rows come from top to bottom, so the first one below the exposed area ends the loop.
        if (top > exposed.bottom())
            break;
        if (top + m_rowHeight < exposed.top())
            continue;
        if (m_applier) {
            if (const auto color = m_applier->rowBackground(row - 1))
                painter.fillRect(QRectF(0, top, width, m_rowHeight), *color);
        }
        const bool hasCharacters = !isEmptyLastRow(row);
        const qsizetype rowStart = this->rowStart(row);
        const qsizetype rowEnd = this->rowEnd(row);
        // Where the next row begins; the stretch between rowEnd and this is the row's terminator.
        const qsizetype rowNext = row < m_rowCount ? this->rowStart(row + 1) : m_text.size();
        QList<QTextLayout::FormatRange> ranges;
        // Finds the first highlight that ends after the row's start. The search is on the ends
        // while the list is sorted by the starts, so it relies on highlights that do not overlap.
        auto highlight =
            std::lower_bound(m_highlights.cbegin(), m_highlights.cend(), rowStart,
                             [](const Highlight &h, qsizetype offset) { return h.to <= offset; });
        for (; highlight != m_highlights.cend() && highlight->from < rowNext; ++highlight) {
            QTextLayout::FormatRange range;
            // Ranges count from the row's start and are cut to its characters, so a highlight
            // across several rows is drawn piece by piece.
            range.start = int(std::max(highlight->from, rowStart) - rowStart);
            range.length = int(std::min(highlight->to, rowEnd) - rowStart) - range.start;
            range.format.setBackground(highlight->color);
            if (highlight->text.isValid())
                range.format.setForeground(highlight->text);
            if (range.length > 0)
                ranges.append(range);
        }
        if (selectionEnd > rowStart && selectionStart < rowNext) {
            QTextLayout::FormatRange range;
            // For the row "ab\n" at offset 0 and a selection from 0 to 3, the length is 2 + 1. An
            // empty row inside a selection gets length 1 in the same way and so stays visible as
            // selected.
            range.start = int(std::max(selectionStart, rowStart) - rowStart);
            // A selection that goes on past the row takes its terminator, shown as a space.
            range.length = int(std::min(selectionEnd, rowEnd) - rowStart) - range.start
                           + (selectionEnd > rowEnd && rowEnd < rowNext ? 1 : 0);
            // Added after the highlights, so the selection is painted over them.
            range.format = selected;
            if (range.length > 0)
                ranges.append(range);
        }
        QTextLayout *layout = rowLayout(row);
        if (!hasCharacters && ranges.isEmpty() && row != caretRow)
            continue;
        drawRow(painter, *layout, QPointF(x, top), ranges, exposed);
        if (row == caretRow && m_caretShown && hasFocus())
            layout->drawCursor(&painter, QPointF(x, top), int(m_cursor.position - rowStart), 1);
    }
    trimLayouts();
    m_layoutAheadTimer.start();
    // A row wider than any before it widens the scrolling range, after this paint.
    const qreal contentWidth = std::max(m_contentWidth, m_widestLaidOut) + 2 * textInset;
    // Comparing with the present maximum keeps a paint that widens nothing from queueing work. The
    // call is queued because a new range can scroll the view, which must not happen while
    // painting.
    if (std::max(0, qRound(contentWidth - viewport()->width())) != horizontalScrollBar()->maximum())
        QMetaObject::invokeMethod(this, &CodeTextArea::updateScrollBars, Qt::QueuedConnection);
}

// Draws a short row from its cached layout. For a long one it lays out only the stretch in view as
// a temporary piece and places it where the full row has those characters.
void CodeTextArea::drawRow(QPainter &painter, const QTextLayout &layout, QPointF origin,
                           const QList<QTextLayout::FormatRange> &ranges, const QRectF &exposed) const
{
    const QString &text = layout.text();
    const QTextLine line = layout.lineAt(0);
    if (text.size() <= longRowLength || !line.isValid()) {
        layout.draw(&painter, origin, ranges, exposed);
        return;
    }
    // The characters under the exposed stretch, and some beyond for glyphs reaching into it. The
    // piece is laid out on its own where the row has them, so tab stops in it may fall elsewhere.
    const qreal slack = 4 * m_rowHeight;
    int from = std::max(0, line.xToCursor(exposed.left() - origin.x() - slack) - 8);
    int to = std::min(int(text.size()), line.xToCursor(exposed.right() - origin.x() + slack) + 8);
    // Neither edge may cut a surrogate pair, or half a character would be laid out.
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    if (to < text.size() && text.at(to).isLowSurrogate())
        ++to;
    if (to <= from)
        return;
    // A selection going on past the row takes the terminator after its end.
    const int reach = to == text.size() ? to + 1 : to;
    const auto inPiece = [from, reach](const QList<QTextLayout::FormatRange> &all) {
        QList<QTextLayout::FormatRange> result;
        for (QTextLayout::FormatRange range : all) {
            // Ranges of the row become ranges of the piece: with from at 4990, a range from 5000
            // to 5010 starts at 10 and keeps its length of 10.
            const int start = std::max(range.start, from);
            const int end = std::min(range.start + range.length, reach);
            if (end <= start)
                continue;
            range.start = start - from;
            range.length = end - start;
            result.append(range);
        }
        return result;
    };
    QTextLayout piece(text.mid(from, to - from), layout.font());
    piece.setTextOption(layout.textOption());
    piece.setFormats(inPiece(layout.formats()));
    piece.beginLayout();
    QTextLine pieceLine = piece.createLine();
    if (pieceLine.isValid()) {
        pieceLine.setLeadingIncluded(true);
        pieceLine.setLineWidth(1e6);
        // The piece is drawn at the row's own origin, so its line has to begin at the x its first
        // character has in the full row.
        pieceLine.setPosition(QPointF(line.cursorToX(from), line.y()));
    }
    piece.endLayout();
    piece.draw(&painter, origin, inPiece(ranges), exposed);
}

// The vertical distance is in rows, not pixels, and the top inset disappears on leaving value 0,
// so the viewport is repainted rather than its pixels shifted.
void CodeTextArea::scrollContentsBy(int, int)
{
    applyStylingInView();
    viewport()->update();
}

void CodeTextArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void CodeTextArea::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollBars();
}

void CodeTextArea::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = rowHeight(font());
        // Every width was measured in the old font.
        m_layouts.clear();
        m_widestLaidOut = 0;
        m_contentWidth = 0;
        // While the index is still growing, indexSlice measures the width at its end; doing it
        // here would complete the index in one go.
        if (m_lineIndex.isComplete())
            measureWidth();
        updateScrollBars();
        viewport()->update();
    }
}

// Tries copy and select all first, then the Return handler, then the table of caret moves. A
// Return the handler declines goes on to the table, and a key that nothing takes is ignored so
// that the parent widget can have it.
void CodeTextArea::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    // The text is read-only: Return may act on the caret's row (a gap between hunks opens).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier && m_returnHandler
        && m_returnHandler(rowOf(m_cursor.position)))
        return;
    const qsizetype position = m_cursor.position;
    const int row = rowOf(position);
    const qsizetype rowStart = this->rowStart(row);
    const qsizetype rowEnd = this->rowEnd(row);
    // Remembers the x the caret had before the first of several vertical moves, so passing a short
    // row does not lose the column. A move that cannot leave the row goes to the text's start or
    // end, as Down does on the last row.
    const auto vertical = [&](int rows, bool keepAnchor) {
        if (m_desiredX < 0)
            m_desiredX = cursorX(position);
        const int target = std::clamp(row + rows, 1, m_rowCount);
        const qreal desired = m_desiredX;
        if (target == row)
            moveCursor(rows < 0 ? 0 : m_text.size(), keepAnchor);
        else
            moveCursor(offsetAtX(target, desired), keepAnchor);
        m_desiredX = desired;
    };
    const auto page = [&](int direction, bool keepAnchor) {
        // The view and the caret move by the same page, as far as the text allows.
        QScrollBar *bar = verticalScrollBar();
        // The bar limits its own value, and the caret's row is clamped separately, so near an end
        // the caret can still move when the view cannot.
        bar->setValue(bar->value() + direction * pageRows());
        vertical(direction * pageRows(), keepAnchor);
    };

    enum class Move {
        nextChar,
        previousChar,
        nextWord,
        previousWord,
        nextRow,
        previousRow,
        rowStart,
        rowEnd,
        textStart,
        textEnd,
        nextPage,
        previousPage
    };
    // Each move has two standard keys, one that moves and one that selects, so the platform's own
    // bindings apply to both.
    struct Key {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Move what;
    };
    static constexpr std::array<Key, 12> keys{{
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Move::nextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Move::previousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Move::nextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Move::previousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Move::nextRow},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Move::previousRow},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Move::rowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Move::rowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Move::textStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Move::textEnd},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Move::nextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Move::previousPage},
    }};
    for (const Key &key : keys) {
        const bool select = event->matches(key.select);
        if (!select && !event->matches(key.move))
            continue;
        // Moves up and down keep the column the caret had before them.
        if (key.what != Move::nextRow && key.what != Move::previousRow && key.what != Move::nextPage
            && key.what != Move::previousPage)
            m_desiredX = -1;
        switch (key.what) {
        case Move::nextChar: {
            // At the row's end the caret steps over the whole terminator to the next row. Within
            // the row the layout gives the next place, so a surrogate pair or a letter with its
            // combining marks is one step.
            qsizetype next = position;
            if (position >= m_text.size())
                next = position;
            else if (position >= rowEnd)
                next = this->rowStart(row + 1);
            else
                next = rowStart + rowLayout(row)->nextCursorPosition(int(position - rowStart));
            // Without shift an arrow collapses a selection to its end.
            moveCursor(!select && m_cursor.hasSelection() ? m_cursor.selectionEnd() : next, select);
            break;
        }
        case Move::previousChar: {
            qsizetype previous = position;
            if (position <= 0)
                previous = 0;
            else if (position <= rowStart)
                previous = this->rowEnd(row - 1);
            else
                previous = rowStart + rowLayout(row)->previousCursorPosition(int(position - rowStart));
            moveCursor(!select && m_cursor.hasSelection() ? m_cursor.selectionStart() : previous, select);
            break;
        }
        case Move::nextWord:
            moveCursor(nextWordStart(position), select);
            break;
        case Move::previousWord:
            moveCursor(previousWordStart(position), select);
            break;
        case Move::nextRow:
            vertical(1, select);
            break;
        case Move::previousRow:
            vertical(-1, select);
            break;
        case Move::rowStart:
            moveCursor(rowStart, select);
            break;
        case Move::rowEnd:
            moveCursor(rowEnd, select);
            break;
        case Move::textStart:
            moveCursor(0, select);
            break;
        case Move::textEnd:
            moveCursor(m_text.size(), select);
            break;
        case Move::nextPage:
            page(1, select);
            break;
        case Move::previousPage:
            page(-1, select);
            break;
        }
        // moveCursor does not scroll, so every key move ends here.
        ensureCursorVisible();
        if (select)
            publishSelection();
        event->accept();
        return;
    }
    event->ignore();
}

// Decides what a following drag extends by: rows after a triple click, characters otherwise, or
// the dragging of the text itself when the press lies in the selection.
void CodeTextArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const qsizetype offset = offsetAt(point);
    m_desiredX = -1;
    m_dragging = true;
    m_lastDragPoint = point;
    // Qt reports the third click of a triple click as a press.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_lastDoubleClickMs >= 0 && now - m_lastDoubleClickMs < QApplication::doubleClickInterval()
        && (point - m_lastDoubleClickPoint).manhattanLength() < QApplication::startDragDistance() * 2) {
        // Cleared so that a fourth quick press is a plain one again.
        m_lastDoubleClickMs = -1;
        m_dragUnit = Unit::row;
        const int row = rowOf(offset);
        m_dragOrigin = {rowStart(row), rowEnd(row)};
        changeCursor({m_dragOrigin.first, m_dragOrigin.second});
        return;
    }
    m_dragUnit = Unit::character;
    // A press in the selection may begin dragging its text elsewhere; a release without that
    // places the caret.
    if (!(event->modifiers() & Qt::ShiftModifier) && m_cursor.hasSelection()
        && offset >= m_cursor.selectionStart() && offset < m_cursor.selectionEnd()) {
        m_pressInSelection = point;
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // With shift the drag grows from the existing anchor, so later movement keeps extending
        // the same selection.
        m_dragOrigin = {m_cursor.anchor, m_cursor.anchor};
        moveCursor(offset, true);
    } else {
        m_dragOrigin = {offset, offset};
        moveCursor(offset, false);
    }
}

void CodeTextArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // mousePressEvent uses this time and place to recognise the third click.
    m_lastDoubleClickMs = QDateTime::currentMSecsSinceEpoch();
    m_lastDoubleClickPoint = point;
    m_dragging = true;
    m_dragUnit = Unit::word;
    m_dragOrigin = wordAt(offsetAt(point));
    changeCursor({m_dragOrigin.first, m_dragOrigin.second});
    publishSelection();
}

// Selects from the unit where the drag began to the one under the point. After a double click on
// "two" in "one two three" (4 to 7), reaching "one" sets anchor 7 and caret 0, and reaching
// "three" sets anchor 4 and caret 13.
void CodeTextArea::extendSelectionTo(const QPoint &point)
{
    const qsizetype offset = offsetAt(point);
    std::pair<qsizetype, qsizetype> unit{offset, offset};
    if (m_dragUnit == Unit::word) {
        unit = wordAt(offset);
    } else if (m_dragUnit == Unit::row) {
        const int row = rowOf(offset);
        unit = {rowStart(row), rowEnd(row)};
    }
    // The selection keeps the unit it began in and reaches over the one under the pointer.
    if (unit.first < m_dragOrigin.first)
        changeCursor({m_dragOrigin.second, unit.first});
    else
        changeCursor({m_dragOrigin.first, std::max(unit.second, m_dragOrigin.second)});
}

void CodeTextArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_lastDragPoint = event->position().toPoint();
    if (m_pressInSelection) {
        if ((m_lastDragPoint - *m_pressInSelection).manhattanLength() < QApplication::startDragDistance())
            return;
        // The press is forgotten before exec, which returns only when the drag is over; the
        // release that ends the drag may not arrive here.
        m_pressInSelection.reset();
        m_dragging = false;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setText(selectedText());
        drag->setMimeData(data);
        // Only copying is offered, since the text cannot lose what is dragged out of it.
        drag->exec(Qt::CopyAction);
        return;
    }
    extendSelectionTo(m_lastDragPoint);
    // Beyond the edges the view scrolls on its own while the button is held.
    if (viewport()->rect().contains(m_lastDragPoint))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(50, this);
}

void CodeTextArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    m_autoScroll.stop();
    // The press in the selection never became a drag, so it was a click: the caret goes there and
    // the selection ends.
    if (m_pressInSelection) {
        m_pressInSelection.reset();
        moveCursor(offsetAt(event->position().toPoint()), false);
        return;
    }
    publishSelection();
}

void CodeTextArea::contextMenuEvent(QContextMenuEvent *event)
{
    // exec returns only once the menu has closed, so the menu can live on the stack.
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"), this, &CodeTextArea::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(m_cursor.hasSelection());
    menu.addSeparator();
    QAction *selectAllAction = menu.addAction(tr("Select All"), this, &CodeTextArea::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(!m_text.isEmpty());
    menu.exec(event->globalPos());
}

void CodeTextArea::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
    viewport()->update();
}

void CodeTextArea::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_caretBlink.stop();
    // paintEvent checks the focus as well; clearing the flag keeps the blink state in step with
    // it.
    m_caretShown = false;
    viewport()->update();
}

// Every caret change begins with the caret visible, so it does not vanish while moving. The flash
// time covers a full cycle, hence half of it per phase; a time of 0 means no blinking and the
// caret stays on.
void CodeTextArea::restartCaretBlink()
{
    m_caretShown = true;
    const int interval = QApplication::cursorFlashTime() / 2;
    if (hasFocus() && interval > 0)
        m_caretBlink.start(interval, this);
    else
        m_caretBlink.stop();
}

void CodeTextArea::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_caretBlink.timerId()) {
        m_caretShown = !m_caretShown;
        const QRect caret = cursorRect(m_cursor.position);
        // Only the caret's surroundings are repainted, a little wider than its one pixel so that
        // no trace of it remains.
        viewport()->update(caret.adjusted(-2, 0, 2, 0));
        return;
    }
    if (event->timerId() == m_autoScroll.timerId()) {
        const QRect area = viewport()->rect();
        // The farther the pointer is outside, the faster the view scrolls: 60 pixels beyond the
        // edge with rows 19 high gives 1 + 60 / 20 = 4 rows a tick. The added 1 also keeps the
        // divisor above zero.
        QScrollBar *vertical = verticalScrollBar();
        if (m_lastDragPoint.y() < area.top())
            vertical->setValue(vertical->value() - 1
                               - (area.top() - m_lastDragPoint.y()) / int(m_rowHeight + 1));
        else if (m_lastDragPoint.y() > area.bottom())
            vertical->setValue(vertical->value() + 1
                               + (m_lastDragPoint.y() - area.bottom()) / int(m_rowHeight + 1));
        QScrollBar *horizontal = horizontalScrollBar();
        if (m_lastDragPoint.x() < area.left())
            horizontal->setValue(horizontal->value() - horizontal->singleStep());
        else if (m_lastDragPoint.x() > area.right())
            horizontal->setValue(horizontal->value() + horizontal->singleStep());
        // The pointer may be still while the text moves under it, so the selection is extended
        // after each scroll.
        extendSelectionTo(m_lastDragPoint);
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}
