/*
 * Reduces the text area's selection to the whole rows it touches and keeps a comment button beside
 * it. A selection change first emits the new context, then works out context and rectangle afresh;
 * the button shows only when both exist. A placement step then fits it next to the text or into
 * the gutter, using the stored rectangle. Offsets are positions in the text area's string and rows
 * are 1-based, with the line index converting between them. The same conversion tells a click's
 * row and column, and whether it hit a file header of a diff.
 */
#include "codeview/codeselectiontracker.h"

#include "codeview/codetextarea.h"
#include "codeview/commentbutton.h"
#include "documents/changesetdocument.h"
#include "foundation/lineends.h"

#include <QToolButton>
#include <cmath>
#include <limits>

CodeSelectionTracker::CodeSelectionTracker(CodeTextArea *textArea, QWidget *host)
    : QObject(host)
    , m_textArea(textArea)
    , m_host(host)
    , m_commentButton(new CommentButton(host))
{
    connect(textArea, &CodeTextArea::selectionChanged, this, [this] {
        emit selectionChanged(currentSelectionContext());
        updateCommentButton();
    });
    connect(m_commentButton, &QToolButton::clicked, this, [this] {
        std::optional<CodeSelectionContext> context = currentSelectionContext();
        // The selection may be gone by the time of the click; the last context the button was
        // shown for then stands in.
        if (!context)
            context = m_lastSelectionContext;
        emit addCommentRequested(context);
    });
}

void CodeSelectionTracker::configure(const std::optional<QString> &fileURL, CodeContentKind contentKind,
                                     bool allowsCommenting)
{
    // These are only stored: the button follows at the next updateCommentButton().
    m_fileURL = fileURL;
    m_contentKind = contentKind;
    m_allowsCommenting = allowsCommenting;
}

std::optional<CodeSelectionContext> CodeSelectionTracker::currentSelectionContext() const
{
    if (!m_textArea || m_textArea->text().isEmpty())
        return std::nullopt;
    const CodeTextArea::TextCursor cursor = m_textArea->textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    const QString &text = m_textArea->text();
    const CodeLineIndex &index = m_textArea->lineIndex();
    const qsizetype start = cursor.selectionStart();
    const qsizetype end = cursor.selectionEnd();
    if (end <= start)
        return std::nullopt;

    // The whole rows of the first and the last selected character, terminators included.
    const qsizetype last = std::max<qsizetype>(0, text.size() - 1);
    const int firstRow = index.lineNumber(std::min(last, start));
    // The end is exclusive, so a selection that stops right at the start of a row leaves that row
    // out. In "ab\ncd\nef", offsets 1 to 4 touch rows 1 and 2 and widen to 0 to 6.
    const int lastRow = index.lineNumber(std::min(last, end - 1));
    const qsizetype unionStart = index.start(firstRow);
    const qsizetype unionEnd = index.start(lastRow + 1);
    if (unionEnd <= unionStart)
        return std::nullopt;
    const QStringView rows = LineEnds::trimmed(QStringView(text).mid(unionStart, unionEnd - unionStart));
    // A selection of nothing but empty rows yields no context, and so no button.
    if (rows.isEmpty())
        return std::nullopt;

    CodeSelectionContext context;
    context.fileURL = m_fileURL;
    context.contentKind = m_contentKind;
    // Both line numbers come from the untrimmed rows, so empty rows at either end still count here
    // although the text has lost them.
    context.startLine = index.lineNumber(unionStart);
    context.endLine = index.lineNumber(std::max(unionStart, unionEnd - 1));
    context.text = rows.toString();
    return context;
}

std::optional<QRectF> CodeSelectionTracker::currentSelectionRect() const
{
    if (!m_textArea || !m_host)
        return std::nullopt;
    const CodeTextArea::TextCursor cursor = m_textArea->textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    const QRectF rect = m_textArea->rangeRect(cursor.selectionStart(), cursor.selectionEnd());
    if (rect.isNull())
        return std::nullopt;
    // A selection scrolled far out of view has no button.
    if (!rect.intersects(QRectF(m_host->rect()).adjusted(-60, -60, 60, 60)))
        return std::nullopt;
    return rect;
}

QRectF CodeSelectionTracker::anchorRect(qsizetype offset) const
{
    if (!m_textArea)
        return {};
    // The character itself, or an empty rectangle at the end of its row.
    const int row = m_textArea->lineNumber(offset);
    if (offset < m_textArea->lineIndex().end(row))
        return m_textArea->rangeRect(offset, offset + 1);
    // The caret's rectangle is relative to the viewport; adding the viewport's position brings it
    // into the text area's coordinates.
    const QRect caret = m_textArea->cursorRect(offset);
    const QPoint viewport = m_textArea->viewport()->mapTo(m_textArea, QPoint(0, 0));
    return QRectF(caret.left() + viewport.x(), caret.top() + viewport.y(), 0, caret.height());
}

void CodeSelectionTracker::updateCommentButton()
{
    if (!m_host)
        return;
    if (!m_allowsCommenting) {
        // Without a stored rectangle, positionCommentButton() does nothing.
        m_selectionRect.reset();
        m_commentButtonShown = false;
        m_commentButton->hide();
        return;
    }
    const auto context = currentSelectionContext();
    const auto rect = currentSelectionRect();
    // Kept only when the button can be shown, and not cleared with the selection, so that a later
    // click can still use it.
    if (context && rect)
        m_lastSelectionContext = context;
    m_selectionRect = rect;
    m_commentButtonShown = context && rect;
    m_commentButton->setVisible(m_commentButtonShown);
    if (m_commentButtonShown)
        m_commentButton->raise();
    positionCommentButton();
}

QRectF CodeSelectionTracker::commentButtonFrame(const ButtonRoom &room, const QRectF &selection,
                                                const TextRightOfRows &textRight)
{
    // Centred on the selection, kept inside the view and above a horizontal scroll bar.
    const qreal lowestY =
        std::min(room.bounds.bottom(), room.textColumn.bottom()) - buttonSize - buttonMargin;
    // The height is settled first because textRight needs the rows the button will cover. The top
    // margin wins over the bottom limit when the view is too short for both.
    const qreal y = std::max(room.bounds.top() + buttonMargin,
                             std::min(lowestY, selection.center().y() - buttonSize / 2));
    // Beside the text: past the selection and past whatever the rows next to the button hold,
    // so that no code is hidden under it, not even the rest of a partly selected row.
    const qreal besideX =
        std::max({selection.right(), textRight(y, y + buttonSize), room.textColumn.left()}) + 8;
    // For a button of 20 with a margin of 4 and a text column from 40 to 400, text ending at 300
    // puts it at 308. Text ending at 380 would make it end at 408, past 396, so it goes to the
    // gutter, at 10 when the bounds start at 0.
    if (besideX + buttonSize <= room.textColumn.right() - buttonMargin)
        return QRectF(besideX, y, buttonSize, buttonSize);
    // When those rows reach the right edge, the gutter holds it, over the selected rows' numbers.
    const qreal gutter = room.textColumn.left() - room.bounds.left();
    // A gutter narrower than the button pins it to the left edge.
    return QRectF(room.bounds.left() + std::max<qreal>(0, (gutter - buttonSize) / 2), y, buttonSize,
                  buttonSize);
}

CodeSelectionTracker::ButtonRoom CodeSelectionTracker::buttonRoom() const
{
    // Dereferences the host and the text area unchecked; the caller must have tested both.
    ButtonRoom room;
    room.bounds = QRectF(m_host->rect());
    const QWidget *viewport = m_textArea->viewport();
    room.textColumn = QRectF(QRect(viewport->mapTo(m_host, QPoint(0, 0)), viewport->size()));
    return room;
}

qreal CodeSelectionTracker::textRightOfRows(qreal top, qreal bottom) const
{
    // With no rows to measure, this lowest value loses every comparison in commentButtonFrame().
    qreal right = std::numeric_limits<qreal>::lowest();
    const qreal rowHeight = m_textArea->rowHeight();
    if (rowHeight <= 0 || m_textArea->text().isEmpty())
        return right;
    // Rows all have one height: the rows between the two heights follow from the first row's top.
    const qreal origin = m_textArea->rowTop(1);
    // With rows 20 high and the first at 0, heights 30 to 50 give rows 2 to 3.
    const int first = std::max(1, int(std::floor((top - origin) / rowHeight)) + 1);
    const int last = std::min(m_textArea->lastRow(), int(std::ceil((bottom - origin) / rowHeight)));
    const CodeLineIndex &index = m_textArea->lineIndex();
    for (int row = first; row <= last; ++row) {
        const QRectF rect = m_textArea->rangeRect(index.start(row), index.end(row));
        if (!rect.isNull())
            right = std::max(right, rect.right());
    }
    return right;
}

void CodeSelectionTracker::positionCommentButton()
{
    if (!m_selectionRect || !m_commentButtonShown || !m_host || !m_textArea)
        return;
    const QRectF frame = commentButtonFrame(buttonRoom(), *m_selectionRect, [this](qreal top, qreal bottom) {
        return textRightOfRows(top, bottom);
    });
    m_commentButton->setGeometry(frame.toRect());
}

std::optional<CodeSelectionTracker::CommandClick> CodeSelectionTracker::commandClick(qsizetype offset) const
{
    if (!m_textArea || m_textArea->text().isEmpty())
        return std::nullopt;
    // The empty text is ruled out above, since the clamp needs an upper bound of at least 0. An
    // offset past the end counts as the last character.
    offset = std::clamp<qsizetype>(offset, 0, m_textArea->text().size() - 1);
    const int row = m_textArea->lineNumber(offset);
    // Columns are 1-based UTF-16 units: offset 4 in "ab\ncd" is row 2, column 2.
    const int column = int(offset - m_textArea->lineIndex().start(row) + 1);
    return CommandClick{row, column, anchorRect(offset)};
}

std::optional<int> CodeSelectionTracker::headerRowAt(qsizetype offset) const
{
    if (m_contentKind != CodeContentKind::diff || !m_textArea || m_textArea->text().isEmpty())
        return std::nullopt;
    const QString &text = m_textArea->text();
    offset = std::clamp<qsizetype>(offset, 0, text.size() - 1);
    const int row = m_textArea->lineNumber(offset);
    // When row kinds are present they alone decide, and a row beyond their list is no header; the
    // row's text is examined only without them.
    if (!m_rowKinds.isEmpty()) {
        if (row <= m_rowKinds.size() && m_rowKinds[row - 1] == SideBySideDocument::RowKind::fileHeader)
            return row;
        return std::nullopt;
    }
    const CodeLineIndex &index = m_textArea->lineIndex();
    const qsizetype start = index.start(row);
    if (ChangeSetDocument::isHeaderLine(QStringView(text).mid(start, index.start(row + 1) - start)))
        return row;
    return std::nullopt;
}
