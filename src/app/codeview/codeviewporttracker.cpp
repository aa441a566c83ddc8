#include "codeview/codeviewporttracker.h"

#include "codeview/codetextarea.h"
#include "codeview/scrollsyncgroup.h"

#include <QEvent>
#include <QScrollBar>

CodeViewportTracker::CodeViewportTracker(CodeTextArea *textArea, QObject *parent)
    : QObject(parent)
    , m_textArea(textArea)
{
    // Scroll-bar values are the scroll position; the viewport's size is the visible size.
    connect(textArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != m_observedTop)
            scrollPositionChanged();
    });
    connect(textArea->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { scrollPositionChanged(); });
    textArea->viewport()->installEventFilter(this);
}

void CodeViewportTracker::joinSyncGroup(ScrollSyncGroup *group)
{
    if (m_syncGroup || !group || !m_textArea)
        return;
    m_syncGroup = group;
    group->registerScrollView(m_textArea);
}

bool CodeViewportTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_textArea && watched == m_textArea->viewport())
        scrollPositionChanged();
    return QObject::eventFilter(watched, event);
}

void CodeViewportTracker::scrollPositionChanged()
{
    if (!m_textArea)
        return;
    m_observedTop = m_textArea->verticalScrollBar()->value();
    if (m_syncGroup)
        m_syncGroup->mirror(m_textArea);
    emit scrolled();
    schedulePass();
}

void CodeViewportTracker::setComposerAnchorLines(const std::optional<RowRange> &lines)
{
    if (lines == m_composerAnchorLines)
        return;
    m_composerAnchorLines = lines;
    schedulePass();
}

void CodeViewportTracker::textReplaced()
{
    m_lastEmittedTopLine.reset();
    m_pendingInitialXReset = true;
}

void CodeViewportTracker::schedulePass()
{
    if (m_passPending)
        return;
    m_passPending = true;
    // Every scroll within one turn of the event loop ends in this one pass.
    QMetaObject::invokeMethod(
        this, [this] { runPass(); }, Qt::QueuedConnection);
}

void CodeViewportTracker::runPass()
{
    m_passPending = false;
    if (!m_textArea)
        return;
    // The first layout of a new text can happen while the view still has no width.
    if (m_pendingInitialXReset && m_textArea->viewport()->width() > 0) {
        m_pendingInitialXReset = false;
        QScrollBar *bar = m_textArea->horizontalScrollBar();
        if (bar->value() != bar->minimum())
            bar->setValue(bar->minimum());
    }
    emitFirstVisibleLineIfChanged();
    reportComposerAnchor();
}

void CodeViewportTracker::emitFirstVisibleLineIfChanged()
{
    if (m_textArea->text().isEmpty())
        return;
    // The first row whose top is at or below the top of the visible text.
    const int top = m_textArea->verticalScrollBar()->value();
    const int row = std::clamp(top + 1, 1, m_textArea->lastRow());
    if (m_lastEmittedTopLine && *m_lastEmittedTopLine == row)
        return;
    m_lastEmittedTopLine = row;
    emit firstVisibleLineChanged(row);
}

void CodeViewportTracker::reportComposerAnchor()
{
    const std::optional<QRectF> rect =
        m_composerAnchorLines ? boundingRect(*m_composerAnchorLines) : std::nullopt;
    if (rect == m_lastReportedAnchorRect)
        return;
    m_lastReportedAnchorRect = rect;
    emit composerAnchorChanged(rect);
}

std::optional<QRectF> CodeViewportTracker::boundingRect(RowRange lines) const
{
    if (!m_textArea || m_textArea->text().isEmpty())
        return std::nullopt;
    const CodeLineIndex &index = m_textArea->lineIndex();
    const auto [lo, hi] = lines;
    if (lo < 1 || lo > index.starts().size())
        return std::nullopt;
    const qsizetype first = index.start(lo);
    // Up to the last row's terminator, which is left out.
    const qsizetype end = index.end(std::max(lo, hi));
    if (first >= end)
        return std::nullopt;
    const QRectF rect = m_textArea->rangeRect(first, end);
    if (rect.isNull())
        return std::nullopt;
    return rect;
}

void CodeViewportTracker::handleScrollRequest(const std::optional<CodeScrollRequest> &request)
{
    if (!request || request->id == m_handledScrollRequestID)
        return;
    m_handledScrollRequestID = request->id;
    if (request->rowsBelowTop)
        keepLineAt(request->line, *request->rowsBelowTop);
    else
        scrollLineToTop(request->line);
}

void CodeViewportTracker::keepLineAt(int row, int rowsBelowTop)
{
    if (!m_textArea || row < 1 || row > m_textArea->lastRow())
        return;
    const int top = std::max(0, row - 1 - std::max(0, rowsBelowTop));
    // Keyboard scrolling goes on from the caret: one left out of view (a new text puts it at the
    // start) comes to the row. A selection stays where it is.
    const CodeTextArea::TextCursor cursor = m_textArea->textCursor();
    if (!cursor.hasSelection()) {
        const int caretRow = m_textArea->lineNumber(cursor.position);
        const int visible = std::max(1, m_textArea->verticalScrollBar()->pageStep());
        if (caretRow <= top || caretRow > top + visible) {
            const qsizetype start = m_textArea->rowStart(row);
            m_textArea->setTextCursor({start, start});
        }
    }
    m_textArea->verticalScrollBar()->setValue(top);
}

void CodeViewportTracker::scrollToTopLeft()
{
    if (!m_textArea)
        return;
    m_textArea->verticalScrollBar()->setValue(0);
    m_textArea->horizontalScrollBar()->setValue(0);
}

void CodeViewportTracker::scrollToLine(int row)
{
    if (!m_textArea || row < 1 || row > m_textArea->lastRow())
        return;
    // The row with 90 points above and below; a row already visible with its margins stays.
    QScrollBar *bar = m_textArea->verticalScrollBar();
    const qreal height = std::max<qreal>(1, m_textArea->rowHeight());
    const int margin = int(std::ceil(90 / height));
    const int visibleRows = std::max(1, int(m_textArea->viewport()->height() / height));
    const int index = row - 1;
    const int top = bar->value();
    if (index - margin < top)
        bar->setValue(std::max(0, index - margin));
    else if (index + margin + 1 > top + visibleRows)
        bar->setValue(std::min(index - margin, index + margin + 1 - visibleRows));
}

void CodeViewportTracker::scrollToRange(qsizetype from, qsizetype to, const std::optional<QRect> &covered)
{
    if (!m_textArea || from < 0 || from > m_textArea->text().size())
        return;
    scrollToLine(m_textArea->lineNumber(from));
    QScrollBar *bar = m_textArea->horizontalScrollBar();
    const int width = m_textArea->viewport()->width();
    // Room for a few characters beside the range, less in a very narrow view.
    const int margin = std::min(width / 8, 3 * m_textArea->fontMetrics().averageCharWidth());
    const QRect start = m_textArea->cursorRect(from);
    const int left = start.left();
    const int right = m_textArea->cursorRect(std::max(from, to)).right();
    // The range ends before what covers its row, when that leaves room for it.
    int end = width - margin;
    if (covered && covered->top() <= start.bottom() && start.top() <= covered->bottom()
        && covered->left() - margin - (right - left) >= margin)
        end = std::min(end, covered->left() - margin);
    if (left >= margin && right <= end)
        return;
    // Rightwards as far as the range's end needs, never so far that its start leaves the view.
    int value = bar->value() + left - margin;
    if (left >= margin)
        value = std::min(value, bar->value() + right - end);
    bar->setValue(std::max(0, value));
}

void CodeViewportTracker::scrollLineToTop(int row)
{
    if (!m_textArea)
        return;
    if (row < 2) {
        m_textArea->setTextCursor({});
        scrollToTopLeft();
        return;
    }
    if (row > m_textArea->lastRow())
        return;
    // The cursor goes to the row first: moving it scrolls to keep it visible.
    const qsizetype start = m_textArea->rowStart(row);
    m_textArea->setTextCursor({start, start});
    // The view scrolls by rows: the row becomes the first visible one, or the third under a
    // file header so that the sticky header bar (two rows high) does not cover it.
    int top = row - 1;
    if (row <= m_rowKinds.size() && m_rowKinds[row - 1] != SideBySideDocument::RowKind::fileHeader)
        top -= SideBySideDocument::headerRowCount;
    m_textArea->verticalScrollBar()->setValue(std::max(0, top));
    m_textArea->horizontalScrollBar()->setValue(0);
}
