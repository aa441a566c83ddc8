#include "codeview/codetextarea.h"

#include "codeview/styledtextapplier.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

ClickRoutingTextView::ClickRoutingTextView(QWidget *parent)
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
    // Styled blocks that scroll into view get their formats before they are painted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
        if (dy != 0 && m_applier)
            m_applier->applyToVisibleBlocks(this);
    });
}

void ClickRoutingTextView::setContentInsets(int left, int top)
{
    const QMargins margins = viewportMargins();
    if (margins.left() != left || margins.top() != top)
        setViewportMargins(left, top, 0, 0);
}

qreal ClickRoutingTextView::rowHeight() const
{
    const QTextBlock block = document()->firstBlock();
    const qreal height = blockBoundingRect(block).height();
    if (height > 0)
        return height;
    return QFontMetricsF(font()).height();
}

qreal ClickRoutingTextView::clipOriginY() const
{
    // At the top the first row sits below the document margin; once scrolled, the first
    // visible row starts at the viewport's top edge.
    const int value = verticalScrollBar()->value();
    const qreal offset = value == 0 ? 0.0 : textInset + rowHeight() * value;
    return offset - topInset();
}

qreal ClickRoutingTextView::rowTop(int blockNumber) const
{
    // Every row has the same height (one font, no wrapping), so rows are placed by number.
    return frameWidth() + topInset() + textInset + rowHeight() * blockNumber - (clipOriginY() + topInset());
}

QRectF ClickRoutingTextView::rangeRect(int from, int to) const
{
    QTextDocument *doc = document();
    if (to <= from)
        return {};
    const QTextBlock firstBlock = doc->findBlock(from);
    const QTextBlock lastBlock = doc->findBlock(std::max(from, to - 1));
    if (!firstBlock.isValid() || !lastBlock.isValid())
        return {};
    const qreal height = rowHeight();
    const qreal left = frameWidth() + leftInset() - horizontalScrollBar()->value() + textInset;
    // Widths are measured only near the visible rows: a selection of a whole large document
    // must not lay out every row just to place a button.
    const auto [visibleFirst, visibleLast] = visibleBlockRange();
    const int nearFirst = visibleFirst - 100;
    const int nearLast = visibleLast + 100;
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
    for (int n = std::max(firstBlock.blockNumber() + 1, nearFirst);
         n < std::min(lastBlock.blockNumber(), nearLast + 1); ++n)
        measure(doc->findBlockByNumber(n));
    if (maxX < minX)
        return {};
    const qreal top = rowTop(firstBlock.blockNumber());
    const qreal bottom = rowTop(lastBlock.blockNumber()) + height;
    return QRectF(left + minX, top, maxX - minX, bottom - top);
}

std::pair<int, int> ClickRoutingTextView::visibleBlockRange() const
{
    const int first = verticalScrollBar()->value();
    const qreal height = std::max<qreal>(1.0, rowHeight());
    const int count = int(std::ceil(viewport()->height() / height)) + 1;
    return {first, std::min(document()->blockCount() - 1, first + count)};
}

void ClickRoutingTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int position = cursorForPosition(event->position().toPoint()).position();
        // Qt reports the third click of a triple click as a press again; it is no single click.
        const bool isTripleClick =
            m_lastDoubleClick.isValid() && m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval();
        std::function<bool(int)> handler;
        if (event->modifiers() & Qt::ControlModifier)
            handler = onCommandClick;
        else if (!isTripleClick)
            handler = onPlainClick;
        if (handler && handler(position)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

void ClickRoutingTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_lastDoubleClick.start();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) && onCommandClick) {
        const int position = cursorForPosition(event->position().toPoint()).position();
        if (onCommandClick(position)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::mouseDoubleClickEvent(event);
}

void ClickRoutingTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (m_applier)
        m_applier->applyToVisibleBlocks(this);
}

void ClickRoutingTextView::paintEvent(QPaintEvent *event)
{
    if (m_applier) {
        // Normally done on scrolling already; this catches every other way a block appears.
        m_applier->applyToVisibleBlocks(this);
        QPainter painter(viewport());
        QPointF offset = contentOffset();
        const qreal width = viewport()->width();
        const QRect exposed = event->rect();
        QTextBlock block = firstVisibleBlock();
        while (block.isValid()) {
            // Heights only: like QPlainTextEdit's own painting, rows are stacked from the
            // first visible block's offset.
            const QRectF rect = blockBoundingRect(block).translated(offset);
            if (rect.top() > exposed.bottom())
                break;
            if (rect.bottom() >= exposed.top()) {
                if (const auto color = m_applier->rowBackground(block.blockNumber()))
                    painter.fillRect(QRectF(0, rect.top(), width, rect.height()), *color);
            }
            offset.ry() += rect.height();
            block = block.next();
        }
    }
    QPlainTextEdit::paintEvent(event);
}
