#pragma once

/// Limits and steps of the code font size, in points.
namespace FontSizes {

inline constexpr double minimum = 8;
inline constexpr double maximum = 40;
inline constexpr double defaultSize = 13;
inline constexpr double step = 1;

/// The size limited to minimum … maximum; not-a-number becomes the minimum. Sizes are not rounded.
constexpr double clamp(double size)
{
    // Written so that a NaN fails the first comparison and becomes the minimum.
    if (!(size >= minimum))
        return minimum;
    if (size > maximum)
        return maximum;
    return size;
}

} // namespace FontSizes
