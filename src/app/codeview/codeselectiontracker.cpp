// Selection reporting, the comment button and click routing of the coordinator.
#include "codeview/coderenderer.h"

#include "codeview/codetextarea.h"
#include "codeview/overlays/codeoverlaylayout.h"
#include "documents/changesetdocument.h"

#include <QTextBlock>
#include <QTextCursor>

namespace {

bool isLineTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator
           || c == u'\x85';
}

QStringView trimmedTerminators(QStringView text)
{
    while (!text.isEmpty() && isLineTerminator(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isLineTerminator(text.back()))
        text.chop(1);
    return text;
}

} // namespace

std::optional<CodeSelectionContext> CodeTextView::Coordinator::currentSelectionContext()
{
    if (!m_textView || !m_currentText || m_currentText->isEmpty())
        return std::nullopt;
    const QTextCursor cursor = m_textView->textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    const QString &text = *m_currentText;
    const qsizetype start = textOffset(cursor.selectionStart());
    const qsizetype end = textOffset(cursor.selectionEnd());
    if (end <= start)
        return std::nullopt;

    // The whole rows of the first and the last selected character, terminators included.
    const qsizetype last = std::max<qsizetype>(0, text.size() - 1);
    const int firstRow = lineNumber(std::min(last, start));
    const int lastRow = lineNumber(std::min(last, end - 1));
    const qsizetype unionStart = lineIndex().start(firstRow);
    const qsizetype unionEnd = lineIndex().start(lastRow + 1);
    if (unionEnd <= unionStart)
        return std::nullopt;
    const QStringView rows = trimmedTerminators(QStringView(text).mid(unionStart, unionEnd - unionStart));
    if (rows.isEmpty())
        return std::nullopt;

    CodeSelectionContext context;
    context.fileURL = m_fileURL;
    context.contentKind = m_contentKind;
    context.startLine = lineNumber(unionStart);
    context.endLine = lineNumber(std::max(unionStart, unionEnd - 1));
    context.text = rows.toString();
    return context;
}

std::optional<QRectF> CodeTextView::Coordinator::currentSelectionRect()
{
    if (!m_textView || !m_containerView)
        return std::nullopt;
    const QTextCursor cursor = m_textView->textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    const QRectF rect = m_textView->rangeRect(cursor.selectionStart(), cursor.selectionEnd());
    if (rect.isNull())
        return std::nullopt;
    const QRectF container = rect.translated(m_textView->mapTo(m_containerView, QPoint(0, 0)));
    // A selection scrolled far out of view has no button.
    if (!container.intersects(QRectF(m_containerView->rect()).adjusted(-60, -60, 60, 60)))
        return std::nullopt;
    return container;
}

QRectF CodeTextView::Coordinator::anchorRect(qsizetype offset)
{
    if (!m_textView || !m_containerView)
        return {};
    const int position = documentPosition(offset);
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(position);
    const QRect caret = m_textView->cursorRect(cursor);
    qreal width = 0;
    if (!cursor.atBlockEnd()) {
        QTextCursor next = cursor;
        next.movePosition(QTextCursor::NextCharacter);
        width = m_textView->cursorRect(next).left() - caret.left();
    }
    const QPoint viewportOrigin = m_textView->viewport()->mapTo(m_containerView, QPoint(0, 0));
    return QRectF(caret.left() + viewportOrigin.x(), caret.top() + viewportOrigin.y(), width, caret.height());
}

void CodeTextView::Coordinator::updateCommentButton()
{
    if (!m_containerView)
        return;
    if (!m_allowsCommenting) {
        m_containerView->setSelectionRect(std::nullopt);
        m_containerView->setCommentButtonVisible(false);
        return;
    }
    const auto context = currentSelectionContext();
    const auto rect = currentSelectionRect();
    if (context && rect) {
        m_lastSelectionContext = context;
        m_lastSelectionRect = rect;
    }
    m_containerView->setSelectionRect(rect);
    m_containerView->setCommentButtonVisible(context && rect);
    m_containerView->positionCommentButton();
}

void CodeTextView::Coordinator::addComment()
{
    auto context = currentSelectionContext();
    if (!context)
        context = m_lastSelectionContext;
    m_onAddComment(context);
}

void CodeTextView::Coordinator::selectionDidChange()
{
    m_onSelectionChange(currentSelectionContext());
    updateCommentButton();
}

bool CodeTextView::Coordinator::handleCommandClick(qsizetype offset)
{
    if (!m_onCommandClick || !m_textView || !m_currentText || m_currentText->isEmpty())
        return false;
    offset = std::clamp<qsizetype>(offset, 0, m_currentText->size() - 1);
    const int row = lineNumber(offset);
    const int column = int(offset - lineIndex().start(row) + 1);
    m_onCommandClick(row, column, anchorRect(offset));
    return true;
}

bool CodeTextView::Coordinator::handleHeaderClick(qsizetype offset)
{
    if (!m_onHeaderLineToggle || m_contentKind != CodeContentKind::diff || !m_textView || !m_currentText
        || m_currentText->isEmpty())
        return false;
    offset = std::clamp<qsizetype>(offset, 0, m_currentText->size() - 1);
    const int row = lineNumber(offset);
    if (!m_rowKindsStore.isEmpty()) {
        if (row <= m_rowKindsStore.size()
            && m_rowKindsStore[row - 1] == SideBySideDocument::RowKind::fileHeader) {
            m_onHeaderLineToggle(row);
            return true;
        }
        return false;
    }
    const qsizetype start = lineIndex().start(row);
    const qsizetype end = lineIndex().start(row + 1);
    if (ChangeSetDocument::isHeaderLine(QStringView(*m_currentText).mid(start, end - start))) {
        m_onHeaderLineToggle(row);
        return true;
    }
    return false;
}

void CodeTextView::Coordinator::configureCommentMarkers(const QList<LineRange> &ranges, qreal fontSize,
                                                        std::function<void(LineRange)> onTap)
{
    if (!m_containerView)
        return;
    m_containerView->setCommentMarkerGeometry(std::max<qreal>(1, rowHeight(fontSize)),
                                              ClickRoutingTextView::textInset, std::move(onTap));
    m_containerView->setCommentMarkerRanges(ranges);
}
