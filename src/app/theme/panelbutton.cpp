/*
 * Draws a push button entirely by itself, without the style: paintEvent lays down the fill and
 * border of the variant, then the focus ring, then the centred symbol and text. Setters that alter
 * the measurements announce a new size hint as well as a repaint, and sizeHint measures the
 * content the same way paintEvent places it, so the two must change together. Hovering is tracked
 * by the enter and leave events and only affects colours.
 */
#include "theme/panelbutton.h"

#include "theme/focusring.h"
#include "theme/icons.h"
#include "theme/palette.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// The gap between symbol and text, counted only when both are present.
constexpr int symbolSpacing = 5;

} // namespace

PanelButton::PanelButton(Style style, QWidget *parent)
    : QPushButton(parent)
    , m_style(style)
{
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    // A plain button stays out of the Tab order and does not take the focus when clicked.
    if (style == Style::plain)
        setFocusPolicy(Qt::NoFocus);
}

void PanelButton::setSymbol(const QString &symbolName)
{
    m_symbol = symbolName;
    updateGeometry();
    update();
}

void PanelButton::setSymbolSize(int pixels)
{
    m_symbolSize = pixels;
    updateGeometry();
    update();
}

void PanelButton::setCornerRadius(qreal radius)
{
    // The radius does not enter the size hint, so a repaint is enough.
    m_cornerRadius = radius;
    update();
}

void PanelButton::setPadding(int horizontal, int vertical)
{
    m_horizontalPadding = horizontal;
    m_verticalPadding = vertical;
    updateGeometry();
    update();
}

int PanelButton::symbolPixels() const
{
    // Without a set size the symbol is a little smaller than a line of text: a font height of 16
    // gives 14.
    return m_symbolSize > 0 ? m_symbolSize : QFontMetrics(font()).height() - 2;
}

QSize PanelButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 0;
    if (!m_symbol.isEmpty())
        width += symbolPixels();
    if (!text().isEmpty())
        width += (width > 0 ? symbolSpacing : 0) + metrics.horizontalAdvance(text());
    const int height = std::max(metrics.height(), m_symbol.isEmpty() ? 0 : symbolPixels());
    // Plain buttons ignore the padding and get a fixed 3 pixels on each side.
    if (m_style == Style::plain)
        return {width + 6, height + 6};
    // With a 14-pixel symbol, text 40 wide, font height 16 and the default padding, the content is
    // 14 + 5 + 40 = 59 and the hint 77 by 24.
    return {width + 2 * m_horizontalPadding, height + 2 * m_verticalPadding + 2};
}

void PanelButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void PanelButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void PanelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette::Appearance appearance = Palette::appearance(palette());
    const bool dark = appearance == Palette::Appearance::dark;
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    // The opacity stays set for the rest of the painting, so fill, border, symbol and text fade
    // together.
    if (!enabled)
        painter.setOpacity(0.45);

    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, m_cornerRadius, m_cornerRadius);
    QColor textColor = Palette::color(Palette::Color::label, appearance);
    switch (m_style) {
    case Style::bordered: {
        // Dark fills are translucent white and lighten whatever lies behind; light ones are
        // opaque. Pressed is tested before hovered, as both usually hold during a click.
        QColor fill = dark ? QColor(255, 255, 255, 28) : QColor(255, 255, 255);
        if (enabled && pressed)
            fill = dark ? QColor(255, 255, 255, 50) : QColor(228, 228, 232);
        else if (enabled && m_hovered)
            fill = dark ? QColor(255, 255, 255, 38) : QColor(244, 244, 247);
        painter.fillPath(path, fill);
        painter.setPen(QPen(dark ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 40), 1));
        painter.drawPath(path);
        break;
    }
    case Style::prominent:
    case Style::destructive: {
        QColor fill = Palette::fillUnderWhiteText(m_style == Style::prominent ? Palette::Color::accent
                                                                              : Palette::Color::red);
        if (enabled && pressed)
            fill = fill.darker(120);
        else if (enabled && m_hovered)
            fill = fill.lighter(108);
        painter.fillPath(path, fill);
        textColor = Qt::white;
        break;
    }
    case Style::plain:
        textColor = Palette::color(
            m_tertiary ? Palette::Color::tertiaryLabel : Palette::Color::secondaryLabel, appearance);
        // The alpha replaces the label's own: in the light appearance 0.66 at rest becomes 0.85
        // under the pointer and 1.0 while pressed.
        if (enabled && (m_hovered || pressed))
            textColor = Palette::color(Palette::Color::secondaryLabel, appearance, pressed ? 1.0 : 0.85);
        break;
    }

    // The inner ring's radius shrinks with its inset, 6 to 4, to stay parallel to the corner, and
    // stops at 0.
    if (enabled && FocusRing::isShown(this)) {
        // On a fill white text reads on, white reads as the ring too; kept inside the fill, the
        // ring leaves the button its size and shape.
        if (m_style == Style::prominent || m_style == Style::destructive)
            FocusRing::paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2),
                             std::max<qreal>(m_cornerRadius - 2, 0), FocusRing::onFill());
        else
            FocusRing::paint(painter, QRectF(rect()), m_cornerRadius, FocusRing::color(appearance));
    }

    const QFontMetrics metrics(font());
    const int symbol = m_symbol.isEmpty() ? 0 : symbolPixels();
    const int textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const int content = symbol + textWidth + (symbol > 0 && textWidth > 0 ? symbolSpacing : 0);
    // In a button 77 wide, content of 59 starts at 9; after a 14-pixel symbol and the gap, the
    // text starts at 28.
    qreal x = (width() - content) / 2.0;
    if (symbol > 0) {
        const QIcon icon = Icons::icon(m_symbol, textColor, symbol);
        if (!icon.isNull()) {
            icon.paint(&painter, QRect(int(x), (height() - symbol) / 2, symbol, symbol));
        }
        // The symbol's room is kept even when its icon is null, so the text stays where the size
        // hint planned it.
        x += symbol + (textWidth > 0 ? symbolSpacing : 0);
    }
    if (textWidth > 0) {
        painter.setPen(textColor);
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}
