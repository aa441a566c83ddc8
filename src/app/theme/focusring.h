#pragma once

#include "theme/palette.h"

#include <QColor>
#include <QMargins>
#include <QRectF>

class QPainter;
class QWidget;

/// How a control shows that the keys go to it: a ring along its outline, 2 pixels wide, that
/// stands out at 3:1 or better from the colours on both sides of it, in both appearances. It shows
/// while the keyboard last moved the focus in the window (Tab, a shortcut); a click does not ring
/// the button it presses, as elsewhere on the desktop.
namespace FocusRing {

inline constexpr qreal width = 2;
/// The least contrast of the ring against the colours beside it.
inline constexpr qreal minimumRatio = 3.0;

/// Whether the control shows its ring now.
bool isShown(const QWidget *control);
/// The ring of a control on the application's backgrounds (windows, bars, cards, rows, fields).
QColor color(Palette::Appearance appearance);
/// The ring inside a control filled with a tint that white text reads on (a prominent or
/// destructive button): white, which reads on such a fill at 4.5:1.
QColor onFill();
/// Strokes the ring just inside the rounded rectangle: its outer edge lies on `rect`.
void paint(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color);
/// Strokes the ring around `control`, a widget inside the one being painted, `outset` outside its
/// geometry, when the control shows its ring; for controls the style draws, whose own focus
/// frame is too faint.
void paintAround(QPainter &painter, const QWidget *control, const QWidget *painted, const QMargins &outset,
                 qreal radius, Palette::Appearance appearance);

} // namespace FocusRing
