#include "theme/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

qreal linear(qreal channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

QColor Contrast::composited(const QColor &above, const QColor &below)
{
    const qreal alpha = above.alphaF();
    const auto channel = [alpha](qreal top, qreal bottom) {
        return float(top * alpha + bottom * (1 - alpha));
    };
    return QColor::fromRgbF(channel(above.redF(), below.redF()), channel(above.greenF(), below.greenF()),
                            channel(above.blueF(), below.blueF()));
}

qreal Contrast::luminance(const QColor &color)
{
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

qreal Contrast::ratio(const QColor &text, const QColor &background)
{
    QColor opaqueBackground = background;
    opaqueBackground.setAlphaF(1);
    const qreal shown = luminance(composited(text, opaqueBackground));
    const qreal behind = luminance(opaqueBackground);
    return (std::max(shown, behind) + 0.05) / (std::min(shown, behind) + 0.05);
}

QColor Contrast::readable(const QColor &color, const QList<QColor> &backgrounds, qreal minimum)
{
    const auto reads = [&](const QColor &candidate) {
        return std::all_of(backgrounds.cbegin(), backgrounds.cend(),
                           [&](const QColor &background) { return ratio(candidate, background) >= minimum; });
    };
    if (reads(color))
        return color;
    QColor first = backgrounds.first();
    first.setAlphaF(1);
    const bool darken = luminance(composited(color, first)) < luminance(first);
    const QColor hsl = color.toHsl();
    // Achromatic colours have no hue (-1); their saturation is 0, so any hue gives the same grey.
    const float hue = std::max(0.0f, hsl.hslHueF());
    const float saturation = hsl.hslSaturationF();
    const float alpha = hsl.alphaF();
    // In the 8-bit channels the colour is finally painted in, so that rounding cannot undo the check.
    const auto at = [&](float lightness) {
        const QColor rgb = QColor::fromHslF(hue, saturation, lightness, alpha).toRgb();
        return QColor(rgb.red(), rgb.green(), rgb.blue(), rgb.alpha());
    };
    // Each channel grows with the lightness at a fixed hue and saturation, and so does the ratio
    // against a background on the other side: `failing` never reads, `reading` does.
    float failing = hsl.lightnessF();
    float reading = darken ? 0.0f : 1.0f;
    if (!reads(at(reading)))
        return at(reading);
    for (int step = 0; step < 24; ++step) {
        const float middle = (failing + reading) / 2;
        (reads(at(middle)) ? reading : failing) = middle;
    }
    return at(reading);
}
