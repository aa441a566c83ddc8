#pragma once

#include <QColor>
#include <QList>

/// How well one colour reads on another, as the usual accessibility guidelines measure it: the
/// ratio of the two relative luminances, each plus 0.05, from 1 (no contrast) to 21 (black on
/// white). Translucent text is measured as it shows, composited over its background.
namespace Contrast {

/// The smallest ratio the application's text keeps against the background it is drawn on.
inline constexpr qreal minimumTextRatio = 4.5;

/// The opaque colour that `above` (with its alpha) shows as when painted over `below`; `below`
/// counts as opaque.
QColor composited(const QColor &above, const QColor &below);
/// The relative luminance of the colour's red, green and blue (sRGB), 0 for black to 1 for white;
/// alpha is not looked at.
qreal luminance(const QColor &color);
/// The contrast ratio of the text colour, composited over the background, against that background
/// (whose own alpha is not looked at: a background is measured where it is already opaque).
qreal ratio(const QColor &text, const QColor &background);

/// The colour with its lightness moved as little as it must be for it to read at `minimum` on
/// every one of the backgrounds: lowered when the colour is darker than the first background,
/// raised otherwise; its hue, saturation and alpha stay. The colour itself when it already reads
/// (or there are no backgrounds), black or white when no lightness does. The ratio is symmetric,
/// so a fill made readable against its text colour works the same way.
QColor readable(const QColor &color, const QList<QColor> &backgrounds, qreal minimum = minimumTextRatio);

} // namespace Contrast
