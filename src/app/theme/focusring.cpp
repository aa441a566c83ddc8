/*
 * Draws a ring around a control that has the focus while its window shows keyboard focus.
 * paintAround checks that, maps the control into the painted widget and passes the rectangle to
 * paint, which checks nothing itself.
 */
#include "theme/focusring.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace FocusRing {

bool isShown(const QWidget *control)
{
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

QColor color(Palette::Appearance appearance)
{
    // The accent as text: deep enough on the light backgrounds, light enough on the dark ones.
    return Palette::textColor(Palette::Color::accent, appearance);
}

QColor onFill()
{
    return Qt::white;
}

void paint(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = width / 2;
    QPainterPath path;
    // The stroke is centred on the path, so insetting by half its width keeps it inside `rect`. A
    // ring 2 wide with radius 10 follows radius 9; small radii stop at 0.
    path.addRoundedRect(rect.adjusted(half, half, -half, -half), std::max<qreal>(radius - half, 0),
                        std::max<qreal>(radius - half, 0));
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void paintAround(QPainter &painter, const QWidget *control, const QWidget *painted, const QMargins &outset,
                 qreal radius, Palette::Appearance appearance)
{
    if (!control || !control->isVisible() || !isShown(control))
        return;
    // mapTo needs `painted` to be an ancestor of the control.
    const QRect geometry(control->mapTo(painted, QPoint(0, 0)), control->size());
    paint(painter, QRectF(geometry.marginsAdded(outset)), radius, color(appearance));
}

} // namespace FocusRing
