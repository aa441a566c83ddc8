// Scroll observation, the coalesced viewport pass, scroll requests and mirroring.
#include "codeview/coderenderer.h"

#include "codeview/codetextarea.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "codeview/scrollsyncgroup.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>

void CodeTextView::Coordinator::observeScrollView(ClickRoutingTextView *scrollView)
{
    if (m_observedClipView == scrollView)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_clipConnections))
        disconnect(connection);
    m_clipConnections.clear();
    if (m_observedClipView)
        m_observedClipView->viewport()->removeEventFilter(this);
    m_observedClipView = scrollView;
    if (!scrollView)
        return;
    // Scroll-bar values are the clip position; the viewport's size is its extent.
    // QPlainTextEdit moves its vertical scroll bar with signals blocked when it pages, so
    // scrolling is also taken from its update requests; each new position is handled once.
    m_clipConnections << connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                 [this](int value) {
                                     if (value != m_observedTop)
                                         scrollViewBoundsDidChange();
                                 });
    m_clipConnections << connect(
        scrollView, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
            if (dy != 0 && m_textView && m_textView->verticalScrollBar()->value() != m_observedTop)
                scrollViewBoundsDidChange();
        });
    m_clipConnections << connect(scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                                 [this] { scrollViewBoundsDidChange(); });
    scrollView->viewport()->installEventFilter(this);
}

bool CodeTextView::Coordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_observedClipView && watched == m_observedClipView->viewport())
        scrollViewBoundsDidChange();
    // Palettes reach the widgets of a window one by one; the text view's own one decides.
    if (event->type() == QEvent::PaletteChange && watched == m_textView)
        QMetaObject::invokeMethod(
            this, [this] { followAppearance(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void CodeTextView::Coordinator::scrollViewBoundsDidChange()
{
    if (m_textView)
        m_observedTop = m_textView->verticalScrollBar()->value();
    if (m_textView && m_syncGroup)
        m_syncGroup->mirror(m_textView);
    if (m_containerView)
        m_containerView->layoutOverlays();
    updateCommentButton();
    scheduleViewportCallbacks();
}

void CodeTextView::Coordinator::scheduleViewportCallbacks()
{
    if (!m_onFirstVisibleLineChange && !m_onComposerAnchorChange)
        return;
    if (m_pendingTopLineEmit)
        return;
    m_pendingTopLineEmit = true;
    // Every scroll within one turn of the event loop ends in this one pass.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pendingTopLineEmit = false;
            performPendingInitialXResetIfNeeded();
            emitFirstVisibleLineIfChanged();
            reportComposerAnchor();
        },
        Qt::QueuedConnection);
}

void CodeTextView::Coordinator::performPendingInitialXResetIfNeeded()
{
    if (!m_pendingInitialXReset || !m_textView || m_textView->clipWidth() <= 0)
        return;
    m_pendingInitialXReset = false;
    QScrollBar *bar = m_textView->horizontalScrollBar();
    if (bar->value() != bar->minimum())
        bar->setValue(bar->minimum());
}

void CodeTextView::Coordinator::emitFirstVisibleLineIfChanged()
{
    if (!m_onFirstVisibleLineChange || !m_textView || !m_currentText || m_currentText->isEmpty())
        return;
    // The first row whose top is at or below the top of the visible text.
    const int top = m_textView->verticalScrollBar()->value();
    const int rowCount = int(lineStarts().size());
    const int row = std::clamp(top + 1, 1, rowCount);
    if (m_lastEmittedTopLine && *m_lastEmittedTopLine == row)
        return;
    m_lastEmittedTopLine = row;
    m_onFirstVisibleLineChange(row);
}

void CodeTextView::Coordinator::reportComposerAnchor()
{
    if (!m_onComposerAnchorChange)
        return;
    const std::optional<QRectF> rect =
        m_composerAnchorLines ? boundingRect(*m_composerAnchorLines) : std::nullopt;
    if (rect == m_lastReportedAnchorRect)
        return;
    m_lastReportedAnchorRect = rect;
    m_onComposerAnchorChange(rect);
}

std::optional<QRectF> CodeTextView::Coordinator::boundingRect(LineRange lines)
{
    if (!m_textView || !m_containerView || !m_currentText || m_currentText->isEmpty())
        return std::nullopt;
    const auto [lo, hi] = lines;
    if (lo < 1 || lo > lineStarts().size())
        return std::nullopt;
    const qsizetype first = lineIndex().start(lo);
    qsizetype end = m_currentText->size();
    if (hi + 1 <= lineStarts().size()) {
        // Up to the last row's terminator, which is left out.
        const qsizetype next = lineIndex().start(hi + 1);
        end = next - 1;
        if (end > 0 && (*m_currentText)[end] == u'\n' && (*m_currentText)[end - 1] == u'\r')
            --end;
    }
    if (first >= end)
        return std::nullopt;
    const QRectF rect = m_textView->rangeRect(documentPosition(first), documentPosition(end));
    if (rect.isNull())
        return std::nullopt;
    return rect.translated(m_textView->mapTo(m_containerView, QPoint(0, 0)));
}

void CodeTextView::Coordinator::handleScrollRequest(const std::optional<CodeScrollRequest> &request)
{
    if (!request || request->id == m_handledScrollRequestID)
        return;
    m_handledScrollRequestID = request->id;
    scrollLineToTop(request->line);
}

void CodeTextView::Coordinator::scrollLineToTop(int row)
{
    if (!m_textView)
        return;
    if (row < 2) {
        scrollToTopLeft();
        return;
    }
    if (row > lineStarts().size())
        return;
    scrollWhenRowExists(row, [this, row] {
        if (!m_textView)
            return;
        // The view scrolls by rows: the row becomes the first visible one, or the third under a
        // file header so that the sticky header bar (two rows high) does not cover it.
        int top = row - 1;
        if (row <= m_rowKindsStore.size()
            && m_rowKindsStore[row - 1] != SideBySideDocument::RowKind::fileHeader)
            top -= SideBySideDocument::headerRowCount;
        m_textView->verticalScrollBar()->setValue(std::max(0, top));
        m_textView->horizontalScrollBar()->setValue(0);
    });
}
