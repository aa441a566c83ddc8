/*
 * Draws the divider and reports how far it is dragged, but moves nothing itself. Press, move and
 * release share m_dragging and m_lastX, so each report holds only the distance since the previous
 * one. The two static functions do the arithmetic for turning such distances into a fraction and a
 * fraction into a pane width.
 */
#include "review/widgets/panesplithandle.h"

#include "theme/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

// The resting line is a hairline in the separator colour, clear enough to see where the panes
// meet; hovering or dragging turns it into a wider accent line.
constexpr qreal restingLineAlpha = 0.6;

} // namespace

PaneSplitHandle::PaneSplitHandle(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pane-split-handle"));
    setFixedWidth(handleWidth);
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

qreal PaneSplitHandle::fractionAfterDrag(qreal fraction, qreal dx, qreal width)
{
    if (width <= 0)
        return fraction;
    // In an area 1000 wide, 100 to the right takes 0.5 to 0.6; 400 would give 0.9 and stops at
    // 0.85.
    return std::clamp(fraction + dx / width, minimumFraction, maximumFraction);
}

int PaneSplitHandle::leftPaneWidth(int width, qreal fraction)
{
    // At width 1000 and fraction 0.85, 850 is cut to 760. The outer 200 wins when both limits
    // cannot hold: at width 400 the result is 200.
    return std::max(200, std::min(int(width * fraction), width - 240));
}

void PaneSplitHandle::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void PaneSplitHandle::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

void PaneSplitHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_lastX = event->globalPosition().x();
    update();
}

void PaneSplitHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    // Screen coordinates stay steady when the handle itself moves under the pointer during the
    // drag; local ones would shift with it.
    const qreal x = event->globalPosition().x();
    const qreal dx = x - m_lastX;
    m_lastX = x;
    if (dx != 0)
        emit dragged(dx);
}

void PaneSplitHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    update();
}

void PaneSplitHandle::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    // The second click of a double-click is no drag.
    m_dragging = false;
    emit doubleClicked();
}

void PaneSplitHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Palette::Appearance appearance = Palette::appearance(palette());
    const bool active = m_hovering || m_dragging;
    const qreal lineWidth = active ? 2 : 1;
    const QColor color = active ? Palette::color(Palette::Color::accent, appearance, 0.7)
                                : Palette::color(Palette::Color::separator, appearance, restingLineAlpha);
    painter.fillRect(QRectF((width() - lineWidth) / 2, 0, lineWidth, height()), color);
}
