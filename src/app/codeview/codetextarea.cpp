#include "codeview/codetextarea.h"

#include "codeview/styledtextapplier.h"
#include "foundation/lineends.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace {

// Rows of the first slice, shown in the turn that brings the text.
constexpr qsizetype firstSliceRows = 2000;
// Time one later slice may take, so that a turn of the event loop stays well under a frame.
constexpr qint64 sliceBudgetNs = 5'000'000;
// Rows styled ahead of the visible ones, so that small scrolls find them ready.
constexpr int lookAheadRows = 40;

/// The characters of the slice as the document shows them: what a text layout would break a row
/// at without it being a line end becomes a visible symbol of the same length.
QString displayed(QStringView slice)
{
    const auto breaksRow = [](char16_t c) {
        return c == u'\r' || c == u'\u2028' || c == u'\u2029' || c == u'\ufdd0' || c == u'\ufdd1';
    };
    QString result;
    for (qsizetype i = 0; i < slice.size(); ++i) {
        const char16_t c = slice[i].unicode();
        if (!breaksRow(c) || (c == u'\r' && i + 1 < slice.size() && slice[i + 1] == u'\n'))
            continue;
        if (result.isNull())
            result = slice.toString();
        result[i] = c == u'\r'                         ? QChar(0x240D)
                    : c == u'\u2028' || c == u'\u2029' ? QChar(0x2424)
                                                       : QChar(0xFFFD);
    }
    return result.isNull() ? slice.toString() : result;
}

QTextDocument *emptyDocument(const QFont &font)
{
    auto *document = new QTextDocument;
    document->setUndoRedoEnabled(false);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(font);
    document->setDocumentMargin(CodeTextArea::textInset);
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    return document;
}

} // namespace

CodeTextArea::CodeTextArea(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setUndoRedoEnabled(false);
    setCenterOnScroll(false);
    document()->setDocumentMargin(textInset);
    setObjectName(QStringLiteral("code-text"));
    setAccessibleName(QStringLiteral("code-text"));
    m_rowHeight = rowHeight(font());
    m_loadTimer.setSingleShot(true);
    m_loadTimer.setObjectName(QStringLiteral("code-text-loader"));
    connect(&m_loadTimer, &QTimer::timeout, this, [this] { loadSlice(-1); });
    // Styled rows that scroll into view get their formats before they are painted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
        if (dy != 0)
            applyStylingInView();
    });
}

QFont CodeTextArea::viewFont(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

QTextDocument *CodeTextArea::showText(const QString &text, const QFont &font)
{
    // Extra selections hold cursors into the document being replaced.
    setExtraSelections({});
    m_text = text;
    m_rowCount = int(LineEnds::rowCount(text));
    m_lineIndex = CodeLineIndex();
    m_lineIndex.reserve(m_rowCount);
    m_loadedUpTo = 0;
    // The document the text area started with belongs to Qt, which deletes it when replaced.
    QTextDocument *previous = document()->parent() == this ? document() : nullptr;
    QTextDocument *next = emptyDocument(font);
    next->setParent(this);
    setDocument(next);
    if (QPlainTextEdit::font() != font)
        setFont(font);
    if (previous)
        previous->setParent(nullptr);
    loadSlice(firstSliceRows);
    return previous;
}

bool CodeTextArea::editRows(const QString &text, const RowEdit &edit)
{
    if (isLoading() || edit.firstRow < 1 || edit.removedRows < 1 || edit.insertedRows < 1)
        return false;
    // Rows as LineEnds counts them: a text ending in a terminator has an empty last row, which
    // the line index leaves out.
    const auto rowCount = [](const CodeLineIndex &index, const QString &of) {
        return int(index.starts().size()) + (of.endsWith(u'\n') ? 1 : 0);
    };
    const CodeLineIndex &oldIndex = lineIndex();
    const int oldRows = rowCount(oldIndex, m_text);
    const int oldNext = edit.firstRow + edit.removedRows; // the first row after the edit
    const int newNext = edit.firstRow + edit.insertedRows;
    if (oldNext - 1 > oldRows)
        return false;
    const qsizetype start = oldIndex.start(edit.firstRow);
    const qsizetype oldEnd = oldNext <= oldRows ? oldIndex.start(oldNext) : m_text.size();
    const qsizetype newEnd = oldEnd + (text.size() - m_text.size());
    const QStringView before(m_text);
    const QStringView after(text);
    if (newEnd < start || before.left(start) != after.left(start) || before.mid(oldEnd) != after.mid(newEnd))
        return false;

    QTextDocument *doc = document();
    const QTextBlock first = doc->findBlockByNumber(edit.firstRow - 1);
    const QTextBlock next = doc->findBlockByNumber(oldNext - 1);
    if (!first.isValid() || (oldNext <= oldRows && !next.isValid()))
        return false;
    // Most of a long text lies outside the edit: its rows are moved rather than read again.
    if (!m_lineIndex.replaceRows(text, edit.firstRow, edit.removedRows, edit.insertedRows)) {
        CodeLineIndex whole(text);
        const int newRows = rowCount(whole, text);
        if (newNext - 1 > newRows || oldRows - oldNext != newRows - newNext
            || whole.start(edit.firstRow) != start)
            return false;
        m_lineIndex = std::move(whole);
    }
    const int newRows = rowCount(m_lineIndex, text);
    const int from = first.position();
    const int to = oldNext <= oldRows ? next.position() : doc->characterCount() - 1;
    QTextCursor cursor(doc);
    // One change of the document, so that its layout is updated once.
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.insertText(displayed(after.mid(start, newEnd - start)));
    cursor.endEditBlock();
    m_text = text;
    m_rowCount = newRows;
    m_loadedUpTo = m_text.size();
    // Blocks that took the place of removed ones may carry their state.
    QTextBlock block = doc->findBlockByNumber(edit.firstRow - 1);
    for (int i = 0; i <= edit.insertedRows && block.isValid(); ++i, block = block.next())
        block.setUserState(-1);
    return true;
}

void CodeTextArea::loadSlice(qsizetype rows)
{
    if (!isLoading())
        return;
    QElapsedTimer timer;
    timer.start();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // A slice ends after a row's terminator, so a CR LF never parts. Later slices go on while
    // the budget allows.
    const QStringView text(m_text);
    // One change of the document per turn: the view lays out the rows at its end after each
    // change, and every block laid out keeps its layout for good.
    cursor.beginEditBlock();
    do {
        qsizetype end = m_loadedUpTo;
        for (qsizetype row = 0; row < (rows > 0 ? rows : 250) && end < text.size(); ++row) {
            const qsizetype newline = text.indexOf(u'\n', end);
            end = newline < 0 ? text.size() : newline + 1;
        }
        cursor.insertText(displayed(text.mid(m_loadedUpTo, end - m_loadedUpTo)));
        m_loadedUpTo = end;
    } while (rows <= 0 && isLoading() && timer.nsecsElapsed() < sliceBudgetNs);
    cursor.endEditBlock();
    m_lineIndex.extend(text, m_loadedUpTo);
    if (isLoading())
        m_loadTimer.start(0);
    emit rowsLoaded();
    if (!isLoading())
        emit textLoaded();
}

const CodeLineIndex &CodeTextArea::lineIndex() const
{
    if (!m_lineIndex.isComplete())
        m_lineIndex.extend(m_text, m_text.size());
    return m_lineIndex;
}

int CodeTextArea::documentPosition(qsizetype offset) const
{
    QTextDocument *doc = document();
    const int row = lineNumber(offset);
    const QTextBlock block = doc->findBlockByNumber(row - 1);
    if (!block.isValid())
        return std::max(0, doc->characterCount() - 1);
    const qsizetype column = offset - lineIndex().start(row);
    return block.position() + int(std::clamp<qsizetype>(column, 0, block.length() - 1));
}

qsizetype CodeTextArea::textOffset(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return m_text.size();
    const qsizetype column = std::min(position - block.position(), block.length() - 1);
    return std::min(m_text.size(), lineIndex().start(block.blockNumber() + 1) + column);
}

void CodeTextArea::applyStylingInView()
{
    if (!m_applier)
        return;
    const auto [first, last] = visibleRows();
    if (m_applier->applyToBlocks(document(), first - 1 - lookAheadRows, last - 1 + lookAheadRows))
        viewport()->update();
}

void CodeTextArea::setContentInsets(int left, int top)
{
    const QMargins margins = viewportMargins();
    if (margins.left() != left || margins.top() != top)
        setViewportMargins(left, top, 0, 0);
}

qreal CodeTextArea::rowHeight(const QFont &font)
{
    QTextLayout layout(QStringLiteral("8"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    return line.isValid() ? line.height() : QFontMetricsF(font).lineSpacing();
}

qreal CodeTextArea::rowTop(int row) const
{
    // At the top the first row sits below the document margin; once scrolled, the first
    // visible row starts at the viewport's top edge. Every row has the same height.
    const int top = verticalScrollBar()->value();
    const qreal margin = top == 0 ? textInset : 0;
    return frameWidth() + topInset() + margin + m_rowHeight * (row - 1 - top);
}

std::pair<int, int> CodeTextArea::visibleRows() const
{
    const int first = verticalScrollBar()->value() + 1;
    const int count = int(std::ceil(viewport()->height() / std::max<qreal>(1, m_rowHeight)));
    return {first, std::max(first, std::min(document()->blockCount(), first + count - 1))};
}

QRectF CodeTextArea::rangeRect(int from, int to) const
{
    QTextDocument *doc = document();
    if (to <= from)
        return {};
    const QTextBlock firstBlock = doc->findBlock(from);
    const QTextBlock lastBlock = doc->findBlock(std::max(from, to - 1));
    if (!firstBlock.isValid() || !lastBlock.isValid())
        return {};
    // QTextLine::cursorToX already counts the document margin, where the line begins.
    const qreal left = frameWidth() + leftInset() - horizontalScrollBar()->value();
    // Widths are measured only near the visible rows: a selection of a whole large document
    // must not lay out every row just to place a button.
    const auto [visibleFirst, visibleLast] = visibleRows();
    qreal minX = std::numeric_limits<qreal>::max();
    qreal maxX = std::numeric_limits<qreal>::lowest();
    auto measure = [&](const QTextBlock &block) {
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end <= start)
            return;
        blockBoundingRect(block); // lays the block out when it is not yet
        QTextLayout *layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            return;
        const QTextLine line = layout->lineAt(0);
        minX = std::min(minX, line.cursorToX(start));
        maxX = std::max(maxX, line.cursorToX(end));
    };
    measure(firstBlock);
    if (lastBlock != firstBlock)
        measure(lastBlock);
    for (int n = std::max(firstBlock.blockNumber() + 1, visibleFirst - 101);
         n < std::min(lastBlock.blockNumber(), visibleLast + 100); ++n)
        measure(doc->findBlockByNumber(n));
    if (maxX < minX)
        return {};
    const qreal top = rowTop(firstBlock.blockNumber() + 1);
    const qreal bottom = rowTop(lastBlock.blockNumber() + 1) + m_rowHeight;
    return QRectF(left + minX, top, maxX - minX, bottom - top);
}

void CodeTextArea::resizeEvent(QResizeEvent *event)
{
    // On a new width Qt lays the whole document out again and, to do so, gives every block a
    // layout object of its own that it then keeps: about 170 bytes a row, 57 MB for a large
    // review, each time the window or the comments pane changes the view's width. Rows never wrap
    // and the document is as wide as its widest row, so nothing depends on the width: Qt is shown
    // the old one.
    QResizeEvent sameWidth(event->size(), QSize(event->size().width(), event->oldSize().height()));
    QPlainTextEdit::resizeEvent(&sameWidth);
    applyStylingInView();
}

void CodeTextArea::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_rowHeight = rowHeight(font());
}

QMimeData *CodeTextArea::createMimeDataFromSelection() const
{
    // The text's own characters, not the symbols shown for some of them.
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    const qsizetype from = textOffset(cursor.selectionStart());
    const qsizetype to = textOffset(cursor.selectionEnd());
    data->setText(m_text.mid(from, std::max<qsizetype>(0, to - from)));
    return data;
}

void CodeTextArea::paintEvent(QPaintEvent *event)
{
    if (m_applier) {
        // Normally done on scrolling already; this catches every other way a block appears.
        applyStylingInView();
        QPainter painter(viewport());
        const qreal width = viewport()->width();
        const QRect exposed = event->rect();
        const auto [first, last] = visibleRows();
        for (int row = first; row <= last; ++row) {
            const qreal top = rowTop(row) - topInset() - frameWidth();
            if (top > exposed.bottom())
                break;
            if (top + m_rowHeight >= exposed.top()) {
                if (const auto color = m_applier->rowBackground(row - 1))
                    painter.fillRect(QRectF(0, top, width, m_rowHeight), *color);
            }
        }
    }
    QPlainTextEdit::paintEvent(event);
}
