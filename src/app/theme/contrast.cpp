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
