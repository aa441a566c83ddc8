#include "codeview/codetextaccessible.h"

#include "codeview/codetextarea.h"

#include <QScrollBar>
#include <climits>
#include <cmath>

namespace {

std::function<void(QAccessibleEvent *)> &eventObserver()
{
    static std::function<void(QAccessibleEvent *)> observer;
    return observer;
}

/// Whether anyone would hear of an event: building one (a new text's copy among them) costs
/// nothing without a screen reader.
bool listening()
{
    return eventObserver() || QAccessible::isActive();
}

void send(QAccessibleEvent *event)
{
    if (const auto &observer = eventObserver())
        observer(event);
    else
        QAccessible::updateAccessibility(event);
}

int toInt(qsizetype offset)
{
    return int(std::min<qsizetype>(offset, INT_MAX));
}

/// Some whole rows of the text, for Qt's own search for character, word and sentence boundaries
/// to run over instead of the whole text. Each of these boundaries falls after a line feed, so
/// inside the rows they are those of the whole text; only a search that reaches the rows' edge
/// may have gone further in the whole text.
class RowsText final : public QAccessibleTextInterface {
public:
    explicit RowsText(QString rows)
        : m_rows(std::move(rows))
    {
    }

    QString text(int startOffset, int endOffset) const override
    {
        const qsizetype from = std::clamp<qsizetype>(startOffset, 0, m_rows.size());
        return m_rows.sliced(from, std::clamp<qsizetype>(endOffset, from, m_rows.size()) - from);
    }
    int characterCount() const override { return int(m_rows.size()); }

    // Rows have no caret, selection or place of their own.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        return {};
    }

private:
    QString m_rows;
};

QAccessibleInterface *codeTextFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String(CodeTextArea::staticMetaObject.className()))
        return nullptr;
    auto *area = qobject_cast<CodeTextArea *>(object);
    return area ? new CodeTextAccessible(area) : nullptr;
}

} // namespace

CodeTextAccessible::CodeTextAccessible(CodeTextArea *area)
    : QAccessibleWidget(area, QAccessible::EditableText)
{
    m_connections = {
        QObject::connect(area, &CodeTextArea::cursorPositionChanged, area,
                         [area] {
                             if (!listening())
                                 return;
                             QAccessibleTextCursorEvent event(area, toInt(area->textCursor().position));
                             send(&event);
                         }),
        QObject::connect(area, &CodeTextArea::selectionChanged, area,
                         [area] {
                             if (!listening())
                                 return;
                             const CodeTextArea::TextCursor cursor = area->textCursor();
                             QAccessibleTextSelectionEvent event(area, toInt(cursor.selectionStart()),
                                                                 toInt(cursor.selectionEnd()));
                             event.setCursorPosition(toInt(cursor.position));
                             send(&event);
                         }),
        QObject::connect(area, &CodeTextArea::contentsChange, area,
                         [area](qsizetype from, qsizetype removed, qsizetype added) {
                             if (!listening())
                                 return;
                             // The removed characters are gone; their number is what counts, as
                             // in Qt's own text views.
                             QAccessibleTextUpdateEvent event(area, toInt(from), QString(removed, u' '),
                                                              area->text().mid(from, added));
                             event.setCursorPosition(toInt(area->textCursor().position));
                             send(&event);
                         }),
    };
}

CodeTextAccessible::~CodeTextAccessible()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

void CodeTextAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(codeTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void CodeTextAccessible::setEventObserver(std::function<void(QAccessibleEvent *)> observer)
{
    eventObserver() = std::move(observer);
}

CodeTextArea *CodeTextAccessible::area() const
{
    return static_cast<CodeTextArea *>(widget());
}

void *CodeTextAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State CodeTextAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.selectableText = true;
    state.multiLine = true;
    return state;
}

QString CodeTextAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return area()->text();
    return QAccessibleWidget::text(type);
}

void CodeTextAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const CodeTextArea::TextCursor cursor = area()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = toInt(cursor.selectionStart());
    *endOffset = toInt(cursor.selectionEnd());
}

int CodeTextAccessible::selectionCount() const
{
    return area()->textCursor().hasSelection() ? 1 : 0;
}

void CodeTextAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection at most: a new one replaces it.
    setSelection(0, startOffset, endOffset);
}

void CodeTextAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    const qsizetype position = area()->textCursor().position;
    area()->setTextCursor({position, position});
}

void CodeTextAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    area()->setTextCursor({startOffset, endOffset});
}

int CodeTextAccessible::cursorPosition() const
{
    return toInt(area()->textCursor().position);
}

void CodeTextAccessible::setCursorPosition(int position)
{
    area()->setTextCursor({position, position});
}

QString CodeTextAccessible::text(int startOffset, int endOffset) const
{
    const QString &text = area()->text();
    // -1 stands for the end of the text.
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(endOffset == -1 ? text.size() : endOffset, 0, text.size());
    return text.mid(std::min(start, end), std::abs(end - start));
}

int CodeTextAccessible::characterCount() const
{
    return toInt(area()->text().size());
}

QString CodeTextAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    return boundedText(Side::before, offset, boundaryType, startOffset, endOffset);
}

QString CodeTextAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const
{
    return boundedText(Side::after, offset, boundaryType, startOffset, endOffset);
}

QString CodeTextAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                         int *startOffset, int *endOffset) const
{
    return boundedText(Side::at, offset, boundaryType, startOffset, endOffset);
}

int CodeTextAccessible::rowOf(qsizetype offset) const
{
    const QString &text = area()->text();
    if (offset >= text.size() && text.endsWith(u'\n'))
        return area()->rowCount();
    return area()->lineNumber(offset);
}

std::pair<qsizetype, qsizetype> CodeTextAccessible::rowSpan(int firstRow, int lastRow) const
{
    const CodeTextArea *area = this->area();
    const qsizetype next =
        lastRow < area->rowCount() ? area->lineIndex().start(lastRow + 1) : area->text().size();
    return {area->lineIndex().start(firstRow), next};
}

QString CodeTextAccessible::boundedText(Side side, int offset, QAccessible::TextBoundaryType boundaryType,
                                        int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = -1;
    const QString &text = area()->text();
    // By convention -1 stands for the end of the text and -2 for the caret.
    if (offset == -1)
        offset = toInt(text.size());
    else if (offset == -2)
        offset = cursorPosition();
    if (text.isEmpty() || offset < 0 || offset > text.size())
        return {};

    switch (boundaryType) {
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
        return rowText(side, offset, startOffset, endOffset);
    case QAccessible::NoBoundary:
        if (side != Side::at)
            return {};
        *startOffset = 0;
        *endOffset = toInt(text.size());
        return text;
    case QAccessible::CharBoundary:
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        break;
    }

    if (side == Side::at && offset == text.size()) {
        // No character follows the end; a word or sentence that ends there is the one at it (Qt's
        // own search does not come back from the end).
        if (boundaryType == QAccessible::CharBoundary)
            return {};
        --offset;
    }
    // Qt's search over the rows of the offset, with more rows wherever it reached their edge.
    int firstRow = rowOf(offset);
    int lastRow = firstRow;
    for (int more = 1;; more *= 2) {
        const auto [from, to] = rowSpan(firstRow, lastRow);
        // Qt's search for the item at an offset loops for ever when it has to look back from the
        // very start: it starts after a row before, or after a line feed put before the text.
        if (side == Side::at && offset == from && from > 0) {
            firstRow = std::max(1, firstRow - more);
            continue;
        }
        const int lead = side == Side::at && from == 0 ? 1 : 0;
        const RowsText rows(QString(lead, u'\n').append(QStringView(text).sliced(from, to - from)));
        const int at = int(offset - from) + lead;
        int start = -1;
        int end = -1;
        if (side == Side::before)
            rows.QAccessibleTextInterface::textBeforeOffset(at, boundaryType, &start, &end);
        else if (side == Side::after)
            rows.QAccessibleTextInterface::textAfterOffset(at, boundaryType, &start, &end);
        else
            rows.QAccessibleTextInterface::textAtOffset(at, boundaryType, &start, &end);
        if (lead > 0 && start >= 0) {
            start = std::max(0, start - lead);
            end = std::max(0, end - lead);
        }
        const bool found = start >= 0 && end > start;
        const bool earlier = from > 0 && (found ? start == 0 : side != Side::after);
        const bool later = to < text.size() && (found ? end == to - from : side != Side::before);
        if (!earlier && !later) {
            if (!found)
                return {};
            *startOffset = toInt(from + start);
            *endOffset = toInt(from + end);
            return text.mid(from + start, end - start);
        }
        if (earlier)
            firstRow = std::max(1, firstRow - more);
        if (later)
            lastRow = std::min(area()->rowCount(), lastRow + more);
    }
}

QString CodeTextAccessible::rowText(Side side, qsizetype offset, int *startOffset, int *endOffset) const
{
    int row = rowOf(offset);
    if (side == Side::before) {
        if (row <= 1)
            return {};
        --row;
    } else if (side == Side::after) {
        if (row >= area()->rowCount())
            return {};
        ++row;
    }
    // A row with its line end, as Qt's text views give it.
    const auto [from, to] = rowSpan(row, row);
    *startOffset = toInt(from);
    *endOffset = toInt(to);
    return area()->text().mid(from, to - from);
}

QRect CodeTextAccessible::characterRect(int offset) const
{
    const CodeTextArea *area = this->area();
    const QString &text = area->text();
    if (offset < 0 || offset > text.size())
        return {};
    const bool pair =
        offset + 1 < text.size() && text[offset].isHighSurrogate() && text[offset + 1].isLowSurrogate();
    const qsizetype end = offset + (pair ? 2 : 1);
    const QRectF range = area->rangeRect(offset, end);
    if (!range.isNull())
        return range.toAlignedRect().translated(area->mapToGlobal(QPoint(0, 0)));
    // A line end, or the end of the text: the caret's place there.
    return area->cursorRect(offset).translated(area->viewport()->mapToGlobal(QPoint(0, 0)));
}

int CodeTextAccessible::offsetAtPoint(const QPoint &point) const
{
    const CodeTextArea *area = this->area();
    const QWidget *viewport = area->viewport();
    const QPoint local = viewport->mapFromGlobal(point);
    // Below the last row no character lies at the point.
    const qreal textBottom =
        area->rowTop(area->rowCount()) + area->rowHeight() - area->frameWidth() - area->topInset();
    if (!viewport->rect().contains(local) || local.y() >= textBottom)
        return -1;
    return toInt(area->offsetAt(local));
}

void CodeTextAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The view moves, the caret and the selection stay: they are the user's, and the review
    // acts on the selection.
    CodeTextArea *area = this->area();
    const QString &text = area->text();
    const qsizetype from = std::clamp<qsizetype>(std::min(startIndex, endIndex), 0, text.size());
    const qsizetype to = std::clamp<qsizetype>(std::max(startIndex, endIndex), 0, text.size());
    const int row = rowOf(from);
    const qreal height = std::max<qreal>(1, area->rowHeight());
    const qreal viewTop = area->frameWidth() + area->topInset();
    const qreal viewBottom = viewTop + area->viewport()->height();
    QScrollBar *vertical = area->verticalScrollBar();
    if (area->rowTop(row) < viewTop)
        vertical->setValue(row - 1);
    else if (area->rowTop(row) + height > viewBottom)
        vertical->setValue(vertical->value()
                           + int(std::ceil((area->rowTop(row) + height - viewBottom) / height)));

    // Sideways the start comes into view, and as much after it as fits on its row.
    QScrollBar *horizontal = area->horizontalScrollBar();
    const int width = area->viewport()->width();
    const int left = area->cursorRect(from).x();
    const int right = rowOf(to) == row ? area->cursorRect(to).x() : left;
    const int margin = CodeTextArea::textInset;
    if (left < margin)
        horizontal->setValue(horizontal->value() + left - margin);
    else if (right > width - margin)
        horizontal->setValue(horizontal->value() + std::min(left - margin, right - width + margin));
}

QString CodeTextAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // The code's colours are its styling, not text attributes: one run without any.
    const int count = characterCount();
    if (offset == -1 || offset == -2)
        offset = 0;
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    return {};
}
