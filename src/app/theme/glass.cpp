/*
 * Picks an overlay's fill and hairline colours by appearance and draws both along one rounded
 * path; the shadow is separate, an effect set on the widget.
 */
#include "theme/glass.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

QColor Glass::fill(Palette::Appearance appearance)
{
    return appearance == Palette::Appearance::dark ? QColor(44, 44, 48) : QColor(250, 250, 252);
}

QColor Glass::border(Palette::Appearance appearance)
{
    return appearance == Palette::Appearance::dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 24);
}

void Glass::paint(QPainter &painter, const QRectF &rect, qreal radius, Palette::Appearance appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in, the 1-wide pen stays within the rectangle: for edges 0 and 100 it covers
    // 0–1 and 99–100.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill(appearance));
    painter.setPen(QPen(border(appearance), 1));
    painter.drawPath(path);
    painter.restore();
}

void Glass::addShadow(QWidget *widget, qreal alpha, qreal blurRadius, qreal offsetY)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setColor(QColor(0, 0, 0, int(alpha * 255)));
    shadow->setBlurRadius(blurRadius);
    shadow->setOffset(0, offsetY);
    // The widget takes ownership and deletes any effect it had before.
    widget->setGraphicsEffect(shadow);
}
