#include "codeview/overlays/linenumbergutterview.h"

#include "codeview/codetextarea.h"
#include "theme/palette.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

QFont LineNumberGutterView::monospacedFont(qreal pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

qreal LineNumberGutterView::lineHeight(const QFont &font)
{
    // Measured the way the text view lays its rows out.
    QTextLayout layout(QStringLiteral("8"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.height() : QFontMetricsF(font).height();
}

LineNumberGutterView::LineNumberGutterView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("line-number-gutter"));
    m_numberFont = monospacedFont(11);
}

void LineNumberGutterView::configure(qreal fontSize, const QList<SideBySideDocument::RowKind> &rowKinds,
                                     const QList<std::optional<int>> &primaryLines,
                                     const QList<std::optional<int>> &secondaryLines, int totalRows)
{
    m_fontSize = fontSize;
    m_rowKinds = rowKinds;
    m_primaryLines = primaryLines;
    m_secondaryLines = secondaryLines;
    m_totalRows = totalRows;
    m_rowHeight = lineHeight(monospacedFont(fontSize));
    m_numberFont = monospacedFont(std::max<qreal>(9, fontSize - 2));
    m_charWidth = std::ceil(QFontMetricsF(m_numberFont).horizontalAdvance(QLatin1Char('8')));

    auto largest = [](const QList<std::optional<int>> &lines) {
        int value = 1;
        for (const auto &line : lines)
            if (line && *line > value)
                value = *line;
        return value;
    };
    const int largestNumber = primaryLines.isEmpty() && secondaryLines.isEmpty()
                                  ? totalRows
                                  : std::max(largest(primaryLines), largest(secondaryLines));
    m_digits = std::max(3, int(QString::number(std::max(1, largestNumber)).size()));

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
    if (index >= 0 && index < m_rowKinds.size()) {
        if (m_rowKinds[index] == SideBySideDocument::RowKind::addition)
            label.marker = QStringLiteral("+");
        else if (m_rowKinds[index] == SideBySideDocument::RowKind::deletion)
            label.marker = QStringLiteral("-");
    }
    return label;
}

void LineNumberGutterView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const Palette::Appearance appearance = Palette::appearance(palette());
    painter.fillRect(rect(), Palette::color(Palette::Color::textBackground, appearance));
    painter.fillRect(QRectF(width() - 1, event->rect().top(), 1, event->rect().height()),
                     Palette::color(Palette::Color::separator, appearance, 0.35));
    if (m_rowHeight <= 0)
        return;
    const int rows = m_rowKinds.isEmpty() ? m_totalRows : int(m_rowKinds.size());
    if (rows < 1)
        return;

    const qreal s = m_scrollView ? m_scrollView->clipOriginY() : 0.0;
    const qreal inset = ClickRoutingTextView::textInset;
    const int first = int(std::floor((s - inset) / m_rowHeight));
    const int last = int(std::ceil((s - inset + height()) / m_rowHeight));
    const int from = first < 0 ? 1 : first + 1;
    const int to = std::min(rows, last + 1);
    if (from > to)
        return;

    // Rows scrolled under the owner's top inset are not shown by the text view either.
    const int topInset = m_scrollView ? m_scrollView->topInset() : 0;
    const int visibleHeight = m_scrollView ? m_scrollView->viewport()->height() : height() - topInset;
    painter.setClipRect(QRect(0, topInset, width(), visibleHeight));
    painter.setFont(m_numberFont);
    const QFontMetricsF metrics(m_numberFont);
    const QColor normal = Palette::color(Palette::Color::tertiaryLabel, appearance);
    const QColor secondary = Palette::color(Palette::Color::red, appearance, 0.55);
    const QColor added = Palette::color(Palette::Color::green, appearance, 0.9);
    const QColor removed = Palette::color(Palette::Color::red, appearance, 0.9);
    const qreal numberRight = m_charWidth * m_digits + leadingPad;
    for (int row = from; row <= to; ++row) {
        const qreal top = inset + m_rowHeight * (row - 1) - s;
        // Centre the number font's line in the row.
        const qreal baseline = top + (m_rowHeight - metrics.height()) * 0.5 + metrics.ascent();
        const RowLabel rowLabel = label(row);
        if (rowLabel.number) {
            const QString text = QString::number(*rowLabel.number);
            painter.setPen(rowLabel.isSecondary ? secondary : normal);
            painter.drawText(QPointF(numberRight - metrics.horizontalAdvance(text), baseline), text);
        }
        if (!rowLabel.marker.isEmpty()) {
            painter.setPen(rowLabel.marker == QLatin1String("+") ? added : removed);
            painter.drawText(QPointF(numberRight + markerGap, baseline), rowLabel.marker);
        }
    }
}

void LineNumberGutterView::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the numbers never reach the text.
    event->accept();
}
