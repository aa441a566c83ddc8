/*
 * Draws line numbers and change markers level with the rows of a CodeTextArea. configure stores
 * the row data and derives the font, digit count and thickness from it; paintEvent later places
 * text with those same measures. For each row on screen, paintEvent takes the position from the
 * text area, the content from label and the laid-out text from staticText. The cached texts fit
 * only the current number font, so configure drops them when that font changes.
 */
#include "codeview/overlays/linenumbergutterview.h"

#include "codeview/codetextarea.h"
#include "theme/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

// Laid-out numbers kept between paints: a few pages' worth.
constexpr qsizetype maxKeptTexts = 1000;

} // namespace

LineNumberGutterView::LineNumberGutterView(CodeTextArea *textArea, QWidget *parent)
    : QWidget(parent)
    , m_textArea(textArea)
{
    setObjectName(QStringLiteral("line-number-gutter"));
    // It paints every pixel of itself: nothing beneath it needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_numberFont = CodeTextArea::viewFont(11);
}

void LineNumberGutterView::configure(qreal fontSize, const QList<SideBySideDocument::RowKind> &rowKinds,
                                     const QList<std::optional<int>> &primaryLines,
                                     const QList<std::optional<int>> &secondaryLines, int totalRows)
{
    m_rowKinds = rowKinds;
    m_primaryLines = primaryLines;
    m_secondaryLines = secondaryLines;
    m_totalRows = totalRows;
    // Two sizes below the code font, but at least 9: 13 gives 11, and 10 gives 9.
    const QFont numberFont = CodeTextArea::viewFont(std::max<qreal>(9, fontSize - 2));
    if (numberFont != m_numberFont)
        m_texts.clear();
    m_numberFont = numberFont;
    // The width of one digit stands for all of them; rounding up keeps the column from being too
    // narrow.
    m_charWidth = std::ceil(QFontMetricsF(m_numberFont).horizontalAdvance(QLatin1Char('8')));

    auto largest = [](const QList<std::optional<int>> &lines) {
        int value = 1;
        for (const auto &line : lines)
            if (line && *line > value)
                value = *line;
        return value;
    };
    // Without line maps label falls back to row numbers, so the row count is then the largest
    // number to make room for.
    const int largestNumber = primaryLines.isEmpty() && secondaryLines.isEmpty()
                                  ? totalRows
                                  : std::max(largest(primaryLines), largest(secondaryLines));
    // At least three digits, so files of up to 999 lines share one width; 1234 needs four.
    m_digits = std::max(3, int(QString::number(std::max(1, largestNumber)).size()));

    // With digits 7 wide, four of them take 7 × 4 + 10 + 6 = 44; the marker column adds 7 + 4, for
    // 55 in all.
    qreal thickness = m_charWidth * m_digits + leadingPad + trailingPad;
    if (!rowKinds.isEmpty())
        thickness += m_charWidth + markerGap;
    m_thickness = std::ceil(thickness);
    update();
}

LineNumberGutterView::RowLabel LineNumberGutterView::label(int row) const
{
    RowLabel label;
    const int index = row - 1;
    // As soon as either map has entries, a row that neither maps shows no number instead of its
    // row number. Where both map a row, the primary number wins.
    if (!m_primaryLines.isEmpty() || !m_secondaryLines.isEmpty()) {
        if (index >= 0 && index < m_primaryLines.size() && m_primaryLines[index]) {
            label.number = m_primaryLines[index];
        } else if (index >= 0 && index < m_secondaryLines.size() && m_secondaryLines[index]) {
            label.number = m_secondaryLines[index];
            label.isSecondary = true;
        }
    } else {
        label.number = row;
    }
    // A row outside the list of kinds gets no marker.
    if (index >= 0 && index < m_rowKinds.size()) {
        if (m_rowKinds[index] == SideBySideDocument::RowKind::addition)
            label.marker = QStringLiteral("+");
        else if (m_rowKinds[index] == SideBySideDocument::RowKind::deletion)
            label.marker = QStringLiteral("-");
    }
    return label;
}

// The reference points into the hash, and a later call may insert or clear, so use it before
// asking for another text. paintEvent draws the number before it fetches the marker.
const QStaticText &LineNumberGutterView::staticText(const QString &text) const
{
    auto found = m_texts.find(text);
    if (found == m_texts.end()) {
        // Numbers near the rows read lately; a long scroll through a large review starts afresh.
        if (m_texts.size() >= maxKeptTexts)
            m_texts.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        // Prepared with the font that paintEvent sets, so the layout can be reused for drawing and
        // size() gives the width needed to right-align the number.
        laidOut.prepare(QTransform(), m_numberFont);
        found = m_texts.insert(text, laidOut);
    }
    return *found;
}

void LineNumberGutterView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const Palette::Appearance appearance = Palette::appearance(palette());
    // Comes before the early return below: the widget is declared opaque, so it must fill itself
    // even when it has no rows to draw.
    painter.fillRect(rect(), Palette::color(Palette::Color::textBackground, appearance));
    painter.fillRect(QRectF(width() - 1, event->rect().top(), 1, event->rect().height()),
                     Palette::color(Palette::Color::separator, appearance, 0.35));
    // The row kinds, when given, decide how many rows there are; totalRows counts only without
    // them.
    const int rows = m_rowKinds.isEmpty() ? m_totalRows : int(m_rowKinds.size());
    if (!m_textArea || rows < 1)
        return;

    // The rows the text area shows, where it shows them; rows scrolled under the owner's top
    // inset are not shown by the text area either.
    const auto [first, last] = m_textArea->visibleRows();
    const qreal rowHeight = m_textArea->rowHeight();
    const int topInset = m_textArea->topInset();
    painter.setClipRect(QRect(0, topInset, width(), m_textArea->viewport()->height()));
    painter.setFont(m_numberFont);
    const QFontMetricsF metrics(m_numberFont);
    const QColor normal = Palette::color(Palette::Color::tertiaryLabel, appearance);
    const QColor secondary = Palette::textColor(Palette::Color::red, appearance);
    const QColor added = Palette::textColor(Palette::Color::green, appearance);
    const QColor removed = Palette::textColor(Palette::Color::red, appearance);
    // Numbers end at this edge and markers start just after it. With four digits 7 wide it lies at
    // 38, so a number 14 wide starts at 24 and the marker at 42.
    const qreal numberRight = m_charWidth * m_digits + leadingPad;
    // Goes one row beyond the last one reported, but not past the end of the rows; the clip cuts
    // off what lies outside the viewport's height.
    for (int row = first; row <= std::min(rows, last + 1); ++row) {
        const qreal top = m_textArea->rowTop(row);
        // Centre the number font's line in the row.
        const qreal lineTop = top + (rowHeight - metrics.height()) * 0.5;
        const RowLabel rowLabel = label(row);
        if (rowLabel.number) {
            const QStaticText &number = staticText(QString::number(*rowLabel.number));
            painter.setPen(rowLabel.isSecondary ? secondary : normal);
            painter.drawStaticText(QPointF(numberRight - number.size().width(), lineTop), number);
        }
        if (!rowLabel.marker.isEmpty()) {
            painter.setPen(rowLabel.marker == QLatin1String("+") ? added : removed);
            painter.drawStaticText(QPointF(numberRight + markerGap, lineTop), staticText(rowLabel.marker));
        }
    }
}

// QWidget's own handler would ignore the press, which passes it on to the parent widget.
void LineNumberGutterView::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the numbers never reach the text.
    event->accept();
}
