/*
 * Draws a narrow rounded bar that widens under the pointer and reports a mouse press as a click.
 * Enter and leave events switch the hover flag and ask for a repaint, and painting reads that flag
 * for width and opacity.
 */
#include "codeview/overlays/commentmarkerbarview.h"

#include "theme/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CommentMarkerBarView::CommentMarkerBarView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("comment-marker"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void CommentMarkerBarView::enterEvent(QEnterEvent *event)
{
    m_isHovering = true;
    setToolTip(QStringLiteral("Show this comment"));
    update();
    QWidget::enterEvent(event);
}

void CommentMarkerBarView::leaveEvent(QEvent *event)
{
    m_isHovering = false;
    update();
    QWidget::leaveEvent(event);
}

void CommentMarkerBarView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from going on to the parent widget.
    event->accept();
    emit clicked();
}

void CommentMarkerBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette::Appearance appearance = Palette::appearance(palette());
    QPainterPath path;
    // The shape ends at x 5, or at 6.5 while hovered.
    path.addRoundedRect(QRectF(1.5, 0, m_isHovering ? 5.0 : 3.5, height()), 1.75, 1.75);
    painter.fillPath(path, Palette::color(Palette::Color::teal, appearance, m_isHovering ? 1.0 : 0.9));
}
