#pragma once

#include "theme/palette.h"

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

/// The floating material of overlays (composer, find bar, references dropdown, status line,
/// placeholders, sheets): a lightly tinted fill with a hairline border and a soft shadow below.
/// Opaque: without a blur behind it (there is none on Linux) code showing through would make both
/// the overlay's text and the code hard to read.
namespace Glass {

/// The fill of the material in the appearance; opaque.
QColor fill(Palette::Appearance appearance);
/// Its hairline border.
QColor border(Palette::Appearance appearance);
/// Paints the material into the rounded rectangle.
void paint(QPainter &painter, const QRectF &rect, qreal radius, Palette::Appearance appearance);
/// Gives the widget a soft black shadow (its alpha 0…1, blur radius and downward offset in points).
void addShadow(QWidget *widget, qreal alpha, qreal blurRadius, qreal offsetY);

} // namespace Glass
